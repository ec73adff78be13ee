/*
 * Runs Qt's file chooser modally for one request and returns the picked path in UTF-8, or nothing.
 * An installed responder takes over before any widget is made; otherwise the request is turned
 * into chooser settings and exec() blocks until the user is done.
 */
#include "platform/dialog/FileDialog.h"

#include "platform/dialog/detail/DialogWidget.h"
#include "platform/dialog/detail/GuiInternals.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace kv {

namespace {

FileDialogResponder responder;

QString qText(const std::string& text) { return QString::fromUtf8(text.c_str()); }

} // namespace

void setFileDialogResponder(FileDialogResponder r) { responder = std::move(r); }

std::optional<std::string> chooseFile(const FileDialogRequest& request) {
    if (responder) return responder(request);

    // `owner` wins over `ownerDialog`; with neither, the chooser has no parent.
    QWidget* parent = request.owner         ? detail::topWidgetOf(request.owner)
                      : request.ownerDialog ? detail::dialogWidget(*request.ownerDialog)
                                            : nullptr;
    QFileDialog chooser(parent, qText(request.title), qText(request.initialFolder));
    QStringList filters;
    // Qt matches the patterns between the brackets, where "*.*" would miss names without a dot, so
    // {"All", "*.*"} becomes "All (*)".
    for (const FileFilter& f : request.filters)
        filters << qText(f.name + " (" + (f.pattern == "*.*" ? std::string("*") : f.pattern) + ")");
    chooser.setNameFilters(filters);
    chooser.setDefaultSuffix(qText(request.defaultExtension));
    chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (request.newFileAllowed) {
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setFileMode(QFileDialog::AnyFile);
    } else {
        chooser.setAcceptMode(QFileDialog::AcceptOpen);
        chooser.setFileMode(QFileDialog::ExistingFile);
    }
    // A name with a wildcard is a filter hint, not a file: the field starts empty then.
    if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos)
        chooser.selectFile(qText(request.initialName));
    // Accepting with an empty selection counts as a cancel, which also keeps front() off an empty
    // list.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
    return chooser.selectedFiles().front().toUtf8().toStdString();
}

} // namespace kv

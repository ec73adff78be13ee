#include "platform/dialog/FileDialog.h"

#include "platform/dialog/detail/DialogWidget.h"
#include "platform/dialog/detail/GuiInternals.h"
#include "platform/gui/ModalLoops.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

namespace kv {

namespace {

FileDialogResponder responder;

QString qText(const std::string& text) { return QString::fromUtf8(text.c_str()); }

} // namespace

void setFileDialogResponder(FileDialogResponder r) { responder = std::move(r); }

std::optional<std::string> chooseFile(const FileDialogRequest& request) {
    if (responder) return responder(request);
    if (modalLoopsEnding()) return std::nullopt;

    QWidget* parent = request.owner         ? detail::topWidgetOf(request.owner)
                      : request.ownerDialog ? detail::dialogWidget(*request.ownerDialog)
                                            : nullptr;
    // On the heap and watched, as a message box is: the owner deletes its children, so a
    // chooser of its own on the stack would be freed twice should the owner go first.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, qText(request.title), qText(request.initialFolder));
    QFileDialog& chooser = *dialog;
    QStringList filters;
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
    std::optional<std::string> chosen;
    {
        ModalLoop loop([dialog] {
            if (dialog) dialog->reject();
        });
        const int result = dialog->exec();
        if (dialog && !loop.ended() && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().front().toUtf8().toStdString();
    }
    delete dialog.data();
    return chosen;
}

} // namespace kv

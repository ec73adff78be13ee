#include "platform/dialog/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/dialog/Dialog.h"
#include "platform/dialog/detail/DialogWidget.h"

namespace kv {

namespace {

FileDialogResponder& responder() {
    static FileDialogResponder installed;
    return installed;
}

QString qText(const std::string& text) { return QString::fromStdString(text); }

// "description (*.wav)"; the desktop convention's "*.*" is every file.
QString nameFilter(const FileFilter& filter) {
    const std::string pattern = filter.pattern == "*.*" ? "*" : filter.pattern;
    return qText(filter.description + " (" + pattern + ")");
}

} // namespace

void setFileDialogResponder(FileDialogResponder answer) { responder() = std::move(answer); }

std::optional<std::string> openFileDialog(const OpenFileRequest& request) {
    if (responder()) return responder()(request);

    QWidget* parent = request.owner != nullptr ? detail::dialogWidget(*request.owner) : nullptr;
    QFileDialog dialog(parent, qText(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // the same dialog on every desktop
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const FileFilter& filter : request.filters) filters << nameFilter(filter);
    dialog.setNameFilters(filters);
    const QDir folder(qText(request.initialFolder.empty() ? std::string(".") : request.initialFolder));
    if (folder.exists()) dialog.setDirectory(folder.absolutePath());
    if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos)
        dialog.selectFile(qText(request.initialName));
    dialog.setDefaultSuffix(qText(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace kv

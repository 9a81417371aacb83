#pragma once

#include "core/platform/file_picker.h"
#include "exchange/product_import.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tindrel {

namespace import_page_detail {
class DropZone;
}

// "Import Stock — Excel": the owner picks one .xlsx or .xls file and loads its
// products into the catalogue. Opened over the current page; the back arrow
// closes it and leaving it discards everything.
class ExcelImportPage : public QWidget {
    Q_OBJECT
public:
    explicit ExcelImportPage(QWidget* parent = nullptr);

    // The drop zone: asks the host for one workbook; a chosen file replaces the
    // earlier one and clears the last result, a cancel changes nothing.
    QCoro::Task<> pickFile();
    // "Lancer l'import": imports the chosen file; nothing without one.
    QCoro::Task<> startImport();
    // "Nouvel import" and the file card's close icon.
    void reset();

    bool hasFile() const { return m_file.has_value(); }
    QString fileName() const { return m_file ? m_file->name : QString(); }
    bool isImporting() const { return m_importing; }
    const std::optional<ImportResult>& lastResult() const { return m_result; }
    QString failureText() const { return m_failure; }

    QWidget* dropZone() const;
    QLabel* dropZoneText() const;
    QWidget* fileCard() const { return m_fileCard; }
    QLabel* fileSizeLabel() const { return m_fileSize; }
    QToolButton* removeFileButton() const { return m_removeFile; }
    QPushButton* importButton() const { return m_importButton; }
    QWidget* progressCard() const { return m_progressCard; }
    QLabel* progressLabel() const { return m_progressText; }
    QWidget* resultCard() const { return m_resultCard; }
    QWidget* errorCard() const { return m_errorCard; }
    QLabel* errorCardText() const { return m_errorText; }

private:
    void showState();
    void showProgress(int done, int total);
    void fillResultCard();

    std::optional<PickedFile> m_file;
    bool m_importing = false;
    std::optional<ImportResult> m_result;
    QString m_failure;
    ExcelImportService m_service;

    import_page_detail::DropZone* m_dropZone;
    QWidget* m_fileCard;
    QLabel* m_fileName;
    QLabel* m_fileSize;
    QToolButton* m_removeFile;
    QPushButton* m_importButton;
    QWidget* m_progressCard;
    QLabel* m_progressText;
    QWidget* m_resultCard;
    QVBoxLayout* m_resultLayout;
    QWidget* m_errorCard;
    QLabel* m_errorText;
};

} // namespace tindrel

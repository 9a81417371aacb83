// PDF pages shown by the PDF reader library.
#include "extras/extras_module.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>

namespace tindrel::extras {

namespace {

class PdfReaderPages : public PdfPages {
public:
    // The callback runs only for Ready and Error; other status changes are dropped. The view is
    // the connection's context, so no call comes once it is destroyed.
    PdfReaderPages(QWidget* parent, std::function<void(Status)> loaded)
        : m_view(new QPdfView(parent)) {
        // The document and its bytes go with the view.
        m_buffer = new QBuffer(m_view);
        m_document = new QPdfDocument(m_view);
        m_view->setObjectName(QStringLiteral("pdfPages"));
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        // Pages at their printed size: a whole legal page shrunk into the view is too small to read.
        m_view->setZoomMode(QPdfView::ZoomMode::Custom);
        m_view->setZoomFactor(1.0);
        m_view->setPageSpacing(16);
        m_view->setDocumentMargins(QMargins(24, 24, 24, 24));
        m_view->setStyleSheet(QStringLiteral("QPdfView { background: #CBD5E1; border: none; }"));
        QObject::connect(m_document, &QPdfDocument::statusChanged, m_view,
                         [loaded = std::move(loaded)](QPdfDocument::Status status) {
                             if (status == QPdfDocument::Status::Ready)
                                 loaded(Status::Ready);
                             else if (status == QPdfDocument::Status::Error)
                                 loaded(Status::Error);
                         });
    }

    QWidget* view() const override { return m_view; }

    // The buffer has to be filled before it is opened, because QBuffer ignores setData while open.
    // A second show therefore needs close first. The returned status is the one right after the
    // load, and a later change arrives through the callback.
    Status show(const QByteArray& bytes) override {
        m_buffer->setData(bytes);
        m_buffer->open(QIODevice::ReadOnly);
        m_document->load(m_buffer);
        m_view->setDocument(m_document);
        switch (m_document->status()) {
        case QPdfDocument::Status::Ready:
            return Status::Ready;
        case QPdfDocument::Status::Loading:
            return Status::Loading;
        // Null and Unloading land here too, since neither leads to pages.
        default:
            return Status::Error;
        }
    }

    // Undoes show in reverse: the view lets go of the document before it is emptied, and the
    // document lets go of the buffer before it closes.
    void close() override {
        m_view->setDocument(nullptr);
        m_document->close();
        m_buffer->close();
    }

    // Only the view forgets the document, which stays loaded, so pageCount still answers.
    void detach() override { m_view->setDocument(nullptr); }

    int pageCount() const override { return m_document->pageCount(); }

private:
    // Plain pointers, deleted by Qt's parent chain and not by this class.
    QPdfView* m_view;
    QBuffer* m_buffer;
    QPdfDocument* m_document;
};

} // namespace

std::unique_ptr<PdfPages> pdfPages(QWidget* parent, std::function<void(PdfPages::Status)> loaded) {
    return std::make_unique<PdfReaderPages>(parent, std::move(loaded));
}

} // namespace tindrel::extras

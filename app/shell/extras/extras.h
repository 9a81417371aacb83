#pragma once

// The extras module: the parts of App that need rarely used libraries (the PDF
// reader, charts, the loading animation, the spreadsheet reader and writer, the
// calculator's parser) are built into a library of their own, loaded the first
// time one of them is needed, so that none of those libraries is loaded at
// start. App reaches them only through this table; the module links App.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>

class QImage;
class QWidget;

namespace tindrel {

struct Workbook;
struct WorkbookReadOptions;
struct XlsxWorkbook;

namespace extras {

// A vector animation, drawn frame by frame.
class Animation {
public:
    virtual ~Animation() = default;
    virtual double frameRate() const = 0;
    virtual int frameCount() const = 0;
    // Draws `frame` over the whole of `into` (ARGB32 premultiplied).
    virtual void render(int frame, QImage& into) const = 0;
};

// The pages of a PDF document in a scrolling view.
class PdfPages {
public:
    enum class Status { Loading, Ready, Error };
    virtual ~PdfPages() = default;
    // The view, a child of the parent it was made for.
    virtual QWidget* view() const = 0;
    // Shows `bytes` (not empty); Loading ends through the callback given at construction.
    virtual Status show(const QByteArray& bytes) = 0;
    // Takes the document away from the view and closes it.
    virtual void close() = 0;
    // Takes the document away from the view only.
    virtual void detach() = 0;
    virtual int pageCount() const = 0;
};

// The 30-day sales line over its area, on category axes.
struct SalesChartSpec {
    std::array<double, 30> days{};
    double top = 0;
    QList<QPair<QString, double>> valueMarks; // label, value
    QList<QPair<QString, int>> dayMarks;      // label, day index
    QFont axisFont;
    QColor line;
    QColor labels;
    QColor grid;
};
// Pointing at day `index` (or leaving the line when `inside` is false); `at` is the
// point of that day in the view's coordinates.
using ChartHover = std::function<void(int index, QPoint at, bool inside)>;

struct Module {
    int version;
    Workbook (*readWorkbook)(const QByteArray& bytes, const QString& fileName, const WorkbookReadOptions& options);
    Workbook (*readWorkbookFile)(const QString& path, const WorkbookReadOptions& options);
    QByteArray (*writeXlsx)(const XlsxWorkbook& workbook, QString* error);
    // NaN when the text is not an expression.
    double (*evaluateExpression)(const std::string& expression);
    // Null when the JSON cannot be read.
    std::unique_ptr<Animation> (*animation)(const QByteArray& json, const std::string& key);
    std::unique_ptr<PdfPages> (*pdfPages)(QWidget* parent, std::function<void(PdfPages::Status)> loaded);
    QWidget* (*salesChart)(const SalesChartSpec& spec, ChartHover hover);
};

inline constexpr int kModuleVersion = 1;
inline constexpr const char* kModuleSymbol = "tindrelExtrasModule";

// The module, loaded beside the App library at the first call. A missing or
// damaged module ends the program with a message: the installation is broken.
const Module& module();

} // namespace extras
} // namespace tindrel

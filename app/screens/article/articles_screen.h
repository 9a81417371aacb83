#pragma once

// The article catalogue ("/articles"): every stored article in a table with
// fixed columns, narrowed by the top bar's search, with the way into the
// add-article and edit-article forms and the delete of a row's menu. The rows
// are built as painted and kept; a keystroke runs the article filter
// (model/catalogue_filter.h) over texts prepared once per load and hands the
// passing rows to the table.

#include "core/util/list_filter.h"
#include "model/catalogue_filter.h"
#include "model/product_models.h"
#include "provider/async_value.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QPushButton;
class QStackedLayout;

namespace tindrel {

namespace shell {
struct ActionItem;
struct TableCell;
class LoadProgressNotice;
class MainScreenFrame;
class ModernTable;
} // namespace shell

class Articles : public QWidget {
    Q_OBJECT
public:
    explicit Articles(QWidget* parent = nullptr);
    ~Articles() override;

    // What the list holds once loaded, in the provider's order.
    const QList<ArticleModel>& articles() const { return m_articles; }
    QList<ArticleModel> shownArticles() const;
    int shownCount() const { return int(m_shown.size()); }
    QString searchText() const { return m_searchText; }
    bool isLoaded() const { return m_loaded; }
    // Which view stands: the table, the empty state ("Aucun article trouvé"), the load failure.
    bool showsTable() const;
    bool showsEmpty() const;
    bool showsFailure() const;

    // The names and codes the forms refuse: those of every loaded article,
    // whatever the search shows (a name hidden by a search is still taken).
    QStringList takenNames() const;
    QStringList takenCodes() const;

    // The controls, for the tests.
    shell::MainScreenFrame* frame() const { return m_frame; }
    shell::ModernTable* table() const { return m_table; }
    QPushButton* addButton() const { return m_add; }
    shell::LoadProgressNotice* loadProgress() const { return m_loadProgress; }
    static QList<shell::ActionItem> rowActions();

    // The screen's actions.
    void setSearchText(const QString& text);
    void add();
    void edit(const ArticleModel& article);
    // "Supprimer": the role is checked here, then the article's entry is
    // deleted; "Suppression effectuée." only for a 2xx answer.
    QCoro::Task<> deleteArticle(ArticleModel article);
    void chooseRowAction(int shownRow, const QString& value);

private:
    void showValue(const AsyncValue<QList<ArticleModel>>& value);
    void prepare(const QList<ArticleModel>& articles);
    QList<shell::TableCell> rowCells(int row) const;
    void chooseAction(const ArticleModel& article, const QString& value);
    void rebuild();

    shell::MainScreenFrame* m_frame = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_failureView = nullptr;
    QWidget* m_loadedView = nullptr;
    shell::LoadProgressNotice* m_loadProgress = nullptr;
    QStackedLayout* m_tableStack = nullptr;
    QWidget* m_empty = nullptr;
    shell::ModernTable* m_table = nullptr;
    QPushButton* m_add = nullptr;

    QString m_searchText;
    QList<ArticleModel> m_articles;
    ListFilter<ArticleRow, ArticleFilter> m_filter;
    QList<int> m_shown;
    bool m_loaded = false;
};

// The page of the route "/articles": the list for a role that holds the
// "Articles" permission, else the refusal inside the main frame.
QWidget* articlesRoutePage();

} // namespace tindrel

#pragma once

// The proforma list: every stored proforma, newest first, searched by number
// or customer, each with preview, print, share, edit (drafts), delete and
// confirm into a sale (drafts). Opened from the point of sale through
// sales::openProformaList.

#include "model/proforma_models.h"
#include "model/shop_models.h"
#include "provider/async_value.h"

#include <QList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tindrel {

class ProformaListPage : public QWidget {
    Q_OBJECT
public:
    explicit ProformaListPage(QWidget* parent = nullptr);

    const QList<ProformaModel>& records() const { return m_records; }
    // Positions in records() of the rows shown.
    const QList<int>& shown() const { return m_shown; }
    bool loading() const { return m_loading; }
    bool emptyShown() const;
    QString stateText() const;
    // The texts of a shown row: number, name, phone, date, amount, status.
    QStringList rowTexts(int shownRow) const;
    // The tooltips of a shown row's action buttons, left to right ("" for the confirm's empty place).
    QStringList actionTips(int shownRow) const;
    QToolButton* actionButton(int shownRow, const QString& tip) const;
    QLineEdit* searchField() const { return m_search; }

    QCoro::Task<> load();
    void setSearch(const QString& text);

    // The row actions, given a position in records().
    void preview(int record);
    void edit(int record);
    QCoro::Task<> remove(int record);
    QCoro::Task<> confirm(int record);
    QCoro::Task<> print(int record);
    QCoro::Task<> share(int record);
    // The sale a proforma becomes: its customer, lines and amounts, the
    // shop's current invoice number, dated now.
    SaleTransactionModel saleOf(const ProformaModel& proforma) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onProfile(const AsyncValue<PersonalInformationModel>& value);
    void showState();
    void showRows();
    QWidget* makeRow(int record);

    QList<ProformaModel> m_records;
    QList<int> m_shown;
    QString m_searchText;
    bool m_loading = true;
    bool m_reloadOnShow = false;
    quint64 m_loadGeneration = 0;
    int m_unreadableShown = 0; // the unreadable records last reported, so a reload does not repeat it
    std::optional<PersonalInformationModel> m_profile;
    bool m_profileFailed = false;

    QLineEdit* m_search = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loader = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QWidget*> m_rowWidgets;
};

} // namespace tindrel

#pragma once

// The add and edit forms of a party (customer or supplier): the fields and the
// picture panel. Pushed as a page (the point of sale and the purchase screen
// push the add form), a form stands in the main frame with the sidebar and the
// top bar; in a dialog (the party list) it is a plain panel, so nothing in the
// dialog leads the page behind it elsewhere. Whichever holds it, a form closes
// itself (one step back) after a save or on "Annuler".

#include "model/party_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tindrel {

namespace shell {
class ChoiceField;
class TextField;
class TextFieldGroup;
} // namespace shell

enum class PartyFormHolder { Page, Dialog };

class PartyForm : public QWidget {
    Q_OBJECT
public:
    ~PartyForm() override;

    shell::TextField* nameField() const { return m_name; }
    shell::TextField* phoneField() const { return m_phone; }
    shell::TextField* emailField() const { return m_email; }
    shell::TextField* addressField() const { return m_address; }
    // The opening balance: typed in the add form, shown read-only in the edit form.
    shell::TextField* balanceField() const { return m_balance; }
    shell::ChoiceField* typeField() const { return m_type; }
    QToolButton* uploadButton() const { return m_upload; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

    QString heading() const { return m_heading; }
    QStringList types() const { return m_types; }
    QString selectedType() const { return m_selectedType; }
    QString pictureUrl() const { return m_pictureUrl; }
    bool showsPickedPicture() const { return !m_pickedPicture.isEmpty(); }

    // Checks every field; each failing one shows its message.
    bool validateAndSave();
    // "Enregistrer".
    virtual QCoro::Task<> save() = 0;
    // The upload icon.
    QCoro::Task<> uploadFile();
    // One step back: the dialog holding the form, or the page.
    void closeForm();

signals:
    void saved();

protected:
    struct Texts {
        QString kindWord;
        QString heading;
        QString nameLabel, nameHint;
        QString phoneHint;
        std::function<std::optional<QString>(const QString&)> phoneCheck;
        bool balanceEditable = true;
        int sidebarIndex = 5;
        PartyFormHolder holder = PartyFormHolder::Page;
    };
    PartyForm(const Texts& texts, QWidget* parent);
    void setTypeChoice(const QString& type);
    void showPicture();

    QString m_kindWord;
    QString m_heading;
    QStringList m_types;
    QString m_selectedType;
    QString m_pictureUrl;
    QByteArray m_pickedPicture;
    shell::TextField* m_name = nullptr;
    shell::TextField* m_phone = nullptr;
    shell::TextField* m_email = nullptr;
    shell::TextField* m_address = nullptr;
    shell::TextField* m_balance = nullptr;
    shell::ChoiceField* m_type = nullptr;
    QToolButton* m_upload = nullptr;
    QLabel* m_preview = nullptr;
    QVBoxLayout* m_pictureColumn = nullptr;
    QWidget* m_image = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    shell::TextFieldGroup* m_group = nullptr;
    bool m_uploading = false;
};

// The form that adds one party. `kindWord` is "Acheteur" (customer) or
// "Fournisseur" (supplier); `knownPhones` the phones of every party, in the
// compare form of the opener; `sidebarIndex` the sidebar entry shown active.
class AddCustomer : public PartyForm {
    Q_OBJECT
public:
    AddCustomer(QString kindWord, QStringList knownPhones, int sidebarIndex,
                PartyFormHolder holder = PartyFormHolder::Page, QWidget* parent = nullptr);

    // The route's argument: {"kindWord", "knownPhones", "sidebarIndex"}.
    static QVariant routeArgument(const QString& kindWord, const QStringList& knownPhones, int sidebarIndex);
    static AddCustomer* fromRouteArgument(const QVariant& argument);

    // The record the save writes, as the form stands (none while the balance does not read).
    std::optional<CustomerModel> partyFromForm() const;
    QCoro::Task<> save() override;

private:
    QStringList m_knownPhones;
    // Chosen at the first press and kept until the save succeeds: a press after
    // an unclear outcome finds that party stored instead of storing a second one.
    QString m_partyKey;
};

// The form that edits one stored party: never its due nor its balances; a
// change of name or phone is carried into the party's sales or purchases.
// The party list shows it in a dialog.
class EditCustomer : public PartyForm {
    Q_OBJECT
public:
    EditCustomer(QList<CustomerModel> parties, CustomerModel party, QString kindWord, int sidebarIndex,
                 PartyFormHolder holder = PartyFormHolder::Dialog, QWidget* parent = nullptr);

    // Finds the party's stored entry (started when the form opens).
    QCoro::Task<> getCustomerKey(QString phone);
    QString customerKey() const { return m_customerKey; }
    bool keyLookupDone() const { return m_lookupDone; }
    CustomerModel partyFromForm() const;
    QCoro::Task<> save() override;

private:
    QList<CustomerModel> m_parties;
    CustomerModel m_party;
    QString m_customerKey;
    bool m_lookupDone = false;
};

} // namespace tindrel

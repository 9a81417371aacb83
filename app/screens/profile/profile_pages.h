#pragma once

#include "model/shop_models.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tindrel {

namespace shell {
class TextField;
}

// The shop profile set-up page shown once after sign-up.
class ProfileAdd : public QWidget {
    Q_OBJECT
public:
    explicit ProfileAdd(QWidget* parent = nullptr);

    QComboBox* categoryBox() const { return m_category; }
    shell::TextField* companyField() const { return m_company; }
    shell::TextField* phoneField() const { return m_phone; }
    shell::TextField* balanceField() const { return m_balance; }
    QPushButton* continueButton() const { return m_continue; }

    // "Continuer".
    QCoro::Task<> save();

signals:
    void saved();

private:
    QComboBox* m_category;
    shell::TextField* m_company;
    shell::TextField* m_phone;
    shell::TextField* m_balance;
    QPushButton* m_continue;
    QString m_sellerKey; // chosen at the first press, kept until the save succeeds
};

// The shop profile editor ("Mon profil"), for the owner.
class ProfileSetUp : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSetUp(const PersonalInformationModel& profile, QWidget* parent = nullptr);

    QLineEdit* companyEdit() const { return m_company; }
    QLineEdit* phoneEdit() const { return m_phone; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* balanceEdit() const { return m_balance; }
    QString pictureUrl() const { return m_pictureUrl; }
    QPushButton* continueButton() const { return m_continue; }

    // "Continuer".
    QCoro::Task<> save();
    // The cloud-upload icon: pick a picture and upload it.
    QCoro::Task<> uploadFile();

signals:
    void saved();

private:
    void showPicture();

    PersonalInformationModel m_profile;
    QString m_pictureUrl;
    QByteArray m_pickedBytes;
    QWidget* m_picturePanel;
    QLabel* m_preview = nullptr;
    QWidget* m_cachedPicture = nullptr;
    QLineEdit* m_company;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLineEdit* m_balance;
    QLabel* m_balanceError;
    QPushButton* m_continue;
    QString m_sellerKey; // chosen at the first press, kept until the save succeeds
};

} // namespace tindrel

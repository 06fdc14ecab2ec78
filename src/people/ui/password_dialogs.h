#pragma once
// The password dialogs: thin views whose "OK" asks the core check (people/login.h).

#include <QDialog>
#include <functional>

#include "people/login.h"

class QLineEdit;

namespace horalog {

// "Password Dialog" (or "Old password"): "Enter Password:" and one masked box; as the login
// dialog also "Name:" above it, prefilled, with the focus on the password.
class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    using AcceptLogin = std::function<bool(const QString& name, const QString& password)>;
    TPasswordDlg(const QString& caption, std::function<bool(const QString&)> accept,
                 QWidget* parent = nullptr);
    TPasswordDlg(const QString& caption, const QString& name, AcceptLogin accept,
                 QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QLineEdit* nameEdit() const { return name_; }

private:
    void build(const QString& caption, const QString* name);
    void onOk();
    AcceptLogin accept_;
    // Made before the name box: the first box of the dialog's children is the password.
    QLineEdit* edit_;
    QLineEdit* name_ = nullptr;
};

// "Password Dialog" with "New password:" and "Retype password:".
class TNewPasswordDlg : public QDialog {
    Q_OBJECT
public:
    using Accept = std::function<bool(const QString&, const QString&,
                                      const std::function<void()>& focusFirst)>;
    explicit TNewPasswordDlg(Accept accept, QWidget* parent = nullptr);
    QLineEdit* first() const { return first_; }
    QLineEdit* second() const { return second_; }

private:
    void onOk();
    Accept accept_;
    QLineEdit* first_;
    QLineEdit* second_;
};

class QtPasswordPrompts : public PasswordPrompts {
public:
    explicit QtPasswordPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    bool askPassword(const QString& caption,
                     const std::function<bool(const QString&)>& accept) override;
    bool askNewPassword(const TNewPasswordDlg::Accept& accept) override;
    bool askLogin(const QString& caption, const QString& name,
                  const TPasswordDlg::AcceptLogin& accept) override;

private:
    QWidget* parent_;
};

}  // namespace horalog

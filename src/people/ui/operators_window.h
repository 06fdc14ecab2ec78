#pragma once
// "Operators" (Setup, Administrator): the operators with their role and state, and the
// changes an Administrator makes to them. A view over people/operators.h: each button asks
// for what it needs, then calls the matching public function, which tests call too.

#include <QDialog>

#include "people/operators.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace horalog {

class Messages;
class PasswordPrompts;

// The form of "Add Operator" and "Edit Operator": name (fixed when editing), full name, role,
// and for a new operator the first password twice.
class TOperatorDialog : public QDialog {
    Q_OBJECT
public:
    // op: the operator edited; none: a new one.
    TOperatorDialog(Messages& messages, const std::optional<Operator>& op,
                    QWidget* parent = nullptr);
    QString name() const;
    QString fullName() const;
    Role role() const;
    QString password() const;
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* fullNameEdit() const { return fullName_; }
    QComboBox* roleBox() const { return role_; }
    QLineEdit* passwordEdit() const { return password_; }
    QLineEdit* retypeEdit() const { return retype_; }

private:
    void onOk();
    Messages& messages_;
    QLineEdit* name_;
    QLineEdit* fullName_;
    QComboBox* role_;
    QLineEdit* password_ = nullptr;
    QLineEdit* retype_ = nullptr;
};

class TOperatorsWindow : public QDialog {
    Q_OBJECT
public:
    // clock: "now", for the lockout column.
    TOperatorsWindow(Connection& src, Messages& messages, PasswordPrompts& prompts,
                     Clock clock = SystemClock(), QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    QPushButton* button(const QString& text) const;
    QSpinBox* idleMinutes() const { return idle_; }
    // The operator of the current row, if any.
    std::optional<Operator> current() const;
    // Makes the row of that operator current.
    void select(const QString& name);
    void reload();

    // The changes behind the buttons, on the current row; false when refused (the message has
    // been shown).
    bool addOperator(const QString& name, const QString& fullName, Role role,
                     const QString& password);
    bool editOperator(const QString& fullName, Role role);
    bool resetPassword(const QString& password);
    bool toggleEnabled();
    bool removeOperator();  // asks first

private:
    void onAdd();
    void onEdit();
    void onReset();
    void updateButtons();
    bool attempt(const std::function<void(Operators&)>& change);

    Connection& src_;
    Messages& messages_;
    PasswordPrompts& prompts_;
    Clock clock_;
    std::vector<Operator> rows_;
    QTableWidget* grid_;
    QPushButton* bAdd_;
    QPushButton* bEdit_;
    QPushButton* bReset_;
    QPushButton* bEnable_;
    QPushButton* bRemove_;
    QSpinBox* idle_;
};

}  // namespace horalog

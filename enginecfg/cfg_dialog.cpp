/*
 * Builds the modal dialogs of the configuration tool: a fixed-size window with an optional icon at
 * the left, a column of text labels and a right-aligned row of push buttons. Each button's object
 * name is its id, and clicking it either shows help or ends the dialog with that id as its result.
 * Every result passes through CanClose before the dialog closes. DialogParent picks an owner for a
 * new dialog, and the QuestionSpec constructor fills a whole question dialog in one call.
 */
#include "cfg_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ansi_text.h"
#include "core/cfg_help.h"

namespace vtxcfg {

// Prefers Qt's active modal widget, then any visible modal QDialog among the top-level windows,
// and uses the caller's fallback only when neither exists.
QWidget* DialogParent(QWidget* fallback) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QDialog*>(w) && w->isModal()) return w;
  return fallback;
}

TCfgDialog::TCfgDialog(QWidget* parent, const char* resource, const std::string& caption, int helpContext)
    : QDialog(parent), helpContext_(helpContext) {
  setObjectName(resource);
  setWindowTitle(FromAnsi(caption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  icon_ = new QLabel(this);
  icon_->setAlignment(Qt::AlignTop);
  icon_->hide();
  top->addWidget(icon_);
  body_ = new QVBoxLayout;
  top->addLayout(body_, 1);
  outer->addLayout(top);
  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  outer->addSpacing(6);
  outer->addLayout(buttons_);
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

TCfgDialog::TCfgDialog(QWidget* parent, const QuestionSpec& spec)
    : TCfgDialog(parent, spec.resource, spec.caption, spec.helpContext) {
  SetIcon(QStyle::SP_MessageBoxQuestion);
  for (const char* line : spec.lines) AddText(line);
  for (const QuestionSpec::Button& b : spec.buttons) AddButton(b.text, b.id, b.id == spec.defaultId);
}

QLabel* TCfgDialog::AddText(const std::string& text, int id) {
  auto* label = new QLabel(FromAnsi(text), this);
  if (id) label->setObjectName(QString::number(id));
  // Texts longer than 60 characters wrap, with a minimum width of 320 so the label does not shrink
  // to a narrow column.
  label->setWordWrap(text.size() > 60);
  if (label->wordWrap()) label->setMinimumWidth(320);
  body_->addWidget(label);
  return label;
}

QPushButton* TCfgDialog::AddButton(const QString& text, int id, bool isDefault) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  button->setDefault(isDefault);
  button->setAutoDefault(isDefault);
  buttons_->addWidget(button);
  // The help button never closes the dialog; every other button ends it with its own id as the
  // result.
  if (id == kIdHelp)
    connect(button, &QPushButton::clicked, this, [this] { ShowHelp(); });
  else
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
  return button;
}

void TCfgDialog::SetIcon(int standardPixmap) {
  int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap), nullptr, this)
                       .pixmap(size, size));
  icon_->show();
}

// Looks the button up by the object name AddButton gave it, so the result is null for an id that
// was never added.
QPushButton* TCfgDialog::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void TCfgDialog::ShowHelp() {
  if (helpContext_ > 0) ShowUtilityHelp(helpContext_);
}

// CanClose can veto any result, button or not; while it returns false the dialog stays open.
void TCfgDialog::done(int result) {
  if (!CanClose(result)) return;
  QDialog::done(result);
}

// F1 shows help just as the help button does, and QDialog never sees the key.
void TCfgDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelp();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vtxcfg

#include "moc_cfg_dialog.cpp"

/*
 * A line edit whose text lives in cells_ and is shaped by an EditMask. Each way of changing it
 * (typed keys, paste, cut, Backspace, Delete, input-method commits) edits cells_ through mask_ and
 * then redraws it with Show. Show sets the displayed text and the caret together. Keys the mask
 * does not handle go to QLineEdit only for caret moves, copy, select-all and focus keys. On a
 * read-only entry every key goes to QLineEdit.
 */
#include "mask_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace keldro {

TMaskEdit::TMaskEdit(std::string_view mask, QWidget* parent)
    : QLineEdit(parent), maskText_(mask), mask_(mask, '/'), cells_(mask_.EmptyCells()) {
  setProperty("maskEdit", true);
  // The displayed text never grows past the mask, since every cell, literal or free, is one
  // character.
  setMaxLength(static_cast<int>(mask_.Length()));
  // Text reaches the entry only through the mask: no drops, no context menu
  // with the line edit's own paste and undo.
  setAcceptDrops(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  Show(0);
}

void TMaskEdit::SetDateSeparator(char separator) {
  // The text is read through the old mask before mask_ is replaced, so entered characters survive
  // a separator change.
  const std::string text = mask_.TextOf(cells_);
  mask_ = EditMask(maskText_, separator);
  cells_ = mask_.CellsFromText(text);
  // The old separators stand where the new ones go.
  for (size_t i = 0; i < cells_.size(); ++i)
    if (mask_.IsLiteral(i)) cells_[i] = mask_.EmptyCells()[i];
  Show(0);
}

QString TMaskEdit::EditText() const { return QString::fromLatin1(mask_.TextOf(cells_).c_str()); }

void TMaskEdit::SetEditText(const QString& text) {
  cells_ = mask_.CellsFromText(text.toLatin1().toStdString());
  Show(0);
}

void TMaskEdit::ClearEntry() {
  cells_ = mask_.EmptyCells();
  Show(0);
}

// QLineEdit::setText clears the modified flag, so the flag is saved first and put back after.
void TMaskEdit::Show(size_t caret) {
  const bool modified = isModified();
  setText(QString::fromLatin1(mask_.DisplayOf(cells_).c_str()));
  setModified(modified);
  setCursorPosition(static_cast<int>(std::min(caret, mask_.Length())));
}

void TMaskEdit::TypeText(const QString& text) {
  if (isReadOnly()) return;
  // A selection is cleared first and typing starts at its start, so typed text replaces it.
  size_t pos = static_cast<size_t>(hasSelectedText() ? selectionStart() : cursorPosition());
  if (hasSelectedText()) mask_.Clear(cells_, pos, pos + static_cast<size_t>(selectedText().size()));
  for (QChar ch : text) {
    const char c = ch.toLatin1();
    // Characters with no Latin-1 form convert to 0 and are dropped.
    if (c == 0) continue;
    // Type returns where the next character goes, which is where the caret ends up.
    pos = mask_.Type(cells_, pos, c);
  }
  Show(pos);
  setModified(true);
}

void TMaskEdit::CutSelection() {
  if (!hasSelectedText()) return;
  QApplication::clipboard()->setText(selectedText());
  DeleteSelection();
}

void TMaskEdit::PasteText() { TypeText(QApplication::clipboard()->text()); }

void TMaskEdit::DeleteSelection() {
  if (!hasSelectedText() || isReadOnly()) return;
  const size_t from = static_cast<size_t>(selectionStart());
  mask_.Clear(cells_, from, from + static_cast<size_t>(selectedText().size()));
  Show(from);
  setModified(true);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
  // Read-only: the caret moves and text is copied, nothing else.
  if (isReadOnly()) return QLineEdit::keyPressEvent(event);
  if (event->matches(QKeySequence::Paste)) return PasteText();
  if (event->matches(QKeySequence::Cut)) return CutSelection();
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) return QLineEdit::keyPressEvent(event);
  const size_t pos = static_cast<size_t>(cursorPosition());
  switch (event->key()) {
    case Qt::Key_Backspace: {
      if (hasSelectedText()) return DeleteSelection();
      // PriorFree gives npos when no editable cell lies before the caret; Backspace then changes
      // nothing.
      const size_t prior = mask_.PriorFree(pos);
      if (prior == std::string::npos) return;
      mask_.Clear(cells_, prior, prior + 1);
      Show(prior);
      setModified(true);
      return;
    }
    case Qt::Key_Delete: {
      if (hasSelectedText()) return DeleteSelection();
      const size_t at = mask_.NextFree(pos);
      mask_.Clear(cells_, at, at + 1);
      // Delete clears the next free cell but leaves the caret where it was.
      Show(pos);
      setModified(true);
      return;
    }
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape:
      return QLineEdit::keyPressEvent(event);
    default: break;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    TypeText(text);
    return;
  }
  // Ignored keys, such as Ctrl or Alt shortcuts, pass on to the parent.
  event->ignore();
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is typed; preedit text never reaches the cells.
  if (!event->commitString().isEmpty()) TypeText(event->commitString());
  event->accept();
}

}  // namespace keldro

#include "moc_mask_edit.cpp"

/*
 * Shows a dialog template as Qt widgets and turns the person's input into InputEvents for the
 * window thread. QtView can be called from any thread: each of its IView and observer calls copies
 * its arguments into a lambda posted through the host's GuiCalls, so the Host methods run on the
 * GUI thread in call order. Host builds one Control per template item in Show, keeps the widgets
 * in step with the model through Apply, and reports input through PostInput. The applying_ counter
 * and signal blockers keep the model's own changes from coming back as input, and TypedEcho keeps
 * model echoes from overwriting newer typing.
 */
#include "framework/qt/qt_view.h"

#include "framework/qt/gui_calls.h"
#include "framework/qt/qt_modal.h"
#include "framework/qt/qt_widgets.h"
#include "framework/typed_echo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <utility>

namespace zfw {

namespace {

namespace st = zfw::style;

// The kind of widget a template item becomes, chosen once by KindOf and used by Build and Apply to
// pick the widget class and how state is shown.
enum class Kind { kLabel, kGroupBox, kPushButton, kToggle, kCheckBox, kEdit, kCombo, kProgress };

// Static, edit, combo and progress classes map straight to a kind. A button is split by its style
// bits: a group box first, then an automatic check box, which becomes a toggle when BS_PUSHLIKE is
// set; anything else is a plain push button.
Kind KindOf(const DialogItem& item) {
  switch (item.cls) {
    case ControlClass::kStatic:
      return Kind::kLabel;
    case ControlClass::kEdit:
      return Kind::kEdit;
    case ControlClass::kComboBox:
      return Kind::kCombo;
    case ControlClass::kProgress:
      return Kind::kProgress;
    case ControlClass::kButton:
      break;
  }
  if (zfw::IsGroupBox(item)) return Kind::kGroupBox;
  if (zfw::IsAutoCheck(item))
    return (item.style & st::BS_PUSHLIKE) ? Kind::kToggle : Kind::kCheckBox;
  return Kind::kPushButton;
}

// Rounds half away from zero, as dialog-unit conversion does.
int MulDivRound(int value, int num, int den) {
  // The product is widened to 64 bits so that a large coordinate times a base unit cannot overflow
  // int. Example: 2*7/4 gives 14, then (14+2)/4 = 4, so 3.5 rounds to 4; -2*7/4 gives -(16/4) =
  // -4.
  const long long p = static_cast<long long>(value) * num;
  return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

}  // namespace

namespace qtview_detail {

class Host;

// The top-level window. Its close box and background double-clicks become input for the window
// thread; it only really closes after CloseForGood.
class DialogWindow : public QWidget {
 public:
  explicit DialogWindow(Host* host) : host_(host) {}
  // closing_ must be set before close(), because closeEvent runs inside close() and would
  // otherwise ignore the event and post kClose instead.
  void CloseForGood() {
    closing_ = true;
    close();
  }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  Host* host_;
  bool closing_ = false;
};

// One control of the current window: its template item, the widget built for it, and what was last
// applied to it. Entries live in controls_ until the next Show or DestroyWindow.
struct Control {
  DialogItem item;
  Kind kind = Kind::kLabel;
  QWidget* widget = nullptr;      // child of the window
  QLineEdit* lineEdit = nullptr;  // edits and combo boxes
  // c.shown is only meaningful once hasShown is true; Apply compares against it to skip palette
  // work when the bar colour is unchanged.
  ControlState shown;             // the state last applied
  bool hasShown = false;
  TypedEcho<QString> typed;  // texts reported as typed that the model has not echoed yet
};

// GUI-thread side of the view. It installs itself as an application-wide event filter for as long
// as it lives, so that it sees key presses and focus changes in any widget of its window.
class Host : public QObject {
 public:
  explicit Host(std::map<HICON, QIcon> icons) : icons_(std::move(icons)) {
    qApp->installEventFilter(this);
  }
  ~Host() override {
    qApp->removeEventFilter(this);
    DestroyWindow();
  }

  // Set from any thread by QtView::Hide before the queued Host::Hide runs, so that PostInput stops
  // at once. Show clears it again.
  std::atomic<bool> hidden{false};
  GuiCalls calls;  // the way in for every other thread

  void Show(const DialogTemplate& tmpl, const std::vector<ControlState>& controls, HICON icon,
            InputSink sink);
  void Hide();
  void ControlChanged(const ControlState& state);
  void FocusChanged(int id);
  void SelectAll(int id);
  int RunMessageBox(const MessageBoxRequest& request);
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

  void SetAnswerer(QtView::MessageBoxAnswerer a) {
    std::lock_guard lock(answerMutex_);
    messageBoxAnswerer_ = std::move(a);
  }
  void SetAnswerer(QtView::FileDialogAnswerer a) {
    std::lock_guard lock(answerMutex_);
    fileDialogAnswerer_ = std::move(a);
  }

  // Input is dropped while the window is hidden, before a sink is known, or when no window exists.
  void PostInput(const InputEvent& e) {
    if (hidden.load() || !sink_ || !window_) return;
    sink_(e);
  }

  QWidget* Window() const { return window_; }
  QWidget* Widget(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.widget;
  }
  QSize BaseUnits() const { return base_; }
  // Horizontal values are in quarters of the base width and vertical values in eighths of the base
  // height. Example: with base units (7, 16), x = 10 gives 10*7/4 = 17.5, which rounds to 18
  // pixels, and y = 10 gives 10*16/8 = 20.
  QRect MapDialogRect(const CRect& r) const {
    return QRect(MulDivRound(r.x, base_.width(), 4), MulDivRound(r.y, base_.height(), 8),
                 MulDivRound(r.cx, base_.width(), 4), MulDivRound(r.cy, base_.height(), 8));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DestroyWindow();
  QFont DialogFont(const DialogTemplate& tmpl) const;
  void Build(Control& c);
  void Apply(Control& c, const ControlState& s);
  void ApplyText(Control& c, const QString& text);
  void ApplyFocus(int id);
  int ControlOf(QWidget* w) const;
  void TextEdited(Control& c, const QString& text);

  std::map<HICON, QIcon> icons_;
  QPointer<DialogWindow> window_;
  QSize base_{0, 0};
  std::map<int, Control> controls_;
  // The reverse of controls_, from widget to id; ControlOf walks it to name the control that took
  // the focus.
  QHash<QWidget*, int> widgetIds_;
  InputSink sink_;
  int focus_ = 0;     // the model's focus as last told or reported
  // This is a counter rather than a flag, because Apply and ApplyFocus run inside Show, which also
  // raises it; each level undoes only its own increment.
  int applying_ = 0;  // > 0 while the model is being applied: no input comes of it
  std::mutex answerMutex_;
  QtView::MessageBoxAnswerer messageBoxAnswerer_;
  QtView::FileDialogAnswerer fileDialogAnswerer_;
};

void DialogWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // The window thread decides whether the window ends; it calls Hide when it does.
  e->ignore();
  // The event is ignored, so the window stays on screen; closing is left to the window thread.
  InputEvent in;
  in.kind = InputEvent::Kind::kClose;
  host_->PostInput(in);
}

void DialogWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(e);
    return;
  }
  const QPoint p = e->position().toPoint();
  InputEvent in;
  in.kind = InputEvent::Kind::kDoubleClick;
  in.point = CPoint{p.x(), p.y()};
  host_->PostInput(in);
  e->accept();
}

// The maps are cleared first so that no entry is left pointing at a widget that is about to go.
// Deleting the window deletes its child widgets with it, as Qt parents do.
void Host::DestroyWindow() {
  controls_.clear();
  widgetIds_.clear();
  delete window_.data();
  window_ = nullptr;
}

// The application font is the starting point. The template's family replaces it only when an
// installed family matches it case-insensitively, and the point size only when it is positive. The
// weight is clamped into 100..900, the range of QFont::Weight's values.
QFont Host::DialogFont(const DialogTemplate& tmpl) const {
  QFont font = QApplication::font();
  const QString family = QString::fromStdString(tmpl.fontName);
  if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
    font.setFamily(family);
  }
  if (tmpl.fontPoints > 0) font.setPointSize(tmpl.fontPoints);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(tmpl.fontWeight, 100, 900)));
  return font;
}

// Rebuilds the window from scratch on every call. The order of steps matters: the base units must
// be known before any rectangle is mapped, the widgets must exist before states are applied, and
// the window must be shown before focus can be set.
void Host::Show(const DialogTemplate& tmpl, const std::vector<ControlState>& controls, HICON icon,
                InputSink sink) {
  DestroyWindow();
  sink_ = std::move(sink);
  // Raised for the whole build so that the signals emitted while widgets are created and filled
  // produce no input.
  ++applying_;

  auto* w = new DialogWindow(this);
  window_ = w;
  w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                    Qt::WindowCloseButtonHint);
  w->setWindowTitle(QString::fromStdString(tmpl.title));
  if (auto it = icons_.find(icon); it != icons_.end()) w->setWindowIcon(it->second);

  const QFont font = DialogFont(tmpl);
  w->setFont(font);
  const QFontMetrics fm(font);
  const int avg =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average character width is the advance of the 52 letters divided by 52, rounded to
  // nearest. Example: an advance of 364 pixels gives (364+26)/52 = 7.
  base_ = QSize((avg + 26) / 52, fm.height());

  const QRect client = MapDialogRect(CRect{0, 0, tmpl.cx, tmpl.cy});
  w->setFixedSize(client.size());

  // The tab order follows the template's item order, taken only among widgets that accept Tab
  // focus.
  QWidget* prevTab = nullptr;
  for (const DialogItem& item : tmpl.items) {
    Control& c = controls_[item.id];
    c.item = item;
    c.kind = KindOf(item);
    Build(c);
    widgetIds_.insert(c.widget, item.id);
    if (c.widget->focusPolicy() & Qt::TabFocus) {
      if (prevTab) QWidget::setTabOrder(prevTab, c.widget);
      prevTab = c.widget;
    }
  }
  // A state whose id has no control in the template is ignored.
  for (const ControlState& s : controls) {
    if (auto it = controls_.find(s.id); it != controls_.end()) Apply(it->second, s);
  }

  // The client area is centred in the primary screen's available area; without a screen, Qt places
  // the window itself.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QPoint centre = screen->availableGeometry().center();
    w->move(centre - QPoint(client.width() / 2, client.height() / 2));
  }
  hidden.store(false);
  w->show();
  w->raise();
  w->activateWindow();
  // focus_ survives DestroyWindow, so a focus the model set before this Show is applied to the new
  // widgets.
  if (focus_ != 0) ApplyFocus(focus_);
  --applying_;
}

void Host::Build(Control& c) {
  QWidget* parent = window_;
  const DialogItem& item = c.item;
  const uint32_t s = item.style;
  const bool tabStop = (s & st::WS_TABSTOP) != 0;
  const int id = item.id;
  QWidget* widget = nullptr;

  switch (c.kind) {
    case Kind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(false);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Labels and group boxes let mouse events pass through to the window beneath, so a
      // double-click on them still reaches DialogWindow and is reported as a background
      // double-click.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      label->setFocusPolicy(Qt::NoFocus);
      widget = label;
      break;
    }
    case Kind::kGroupBox: {
      auto* box = new QGroupBox(parent);
      box->setAlignment((s & st::BS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
      widget = box;
      break;
    }
    case Kind::kPushButton:
    case Kind::kToggle:
    case Kind::kCheckBox: {
      QAbstractButton* button = nullptr;
      if (c.kind == Kind::kCheckBox) {
        button = new ModelCheckBox(parent);
        button->setCheckable(true);
      } else {
        QPushButton* push =
            c.kind == Kind::kToggle ? new ModelToggle(parent) : new QPushButton(parent);
        // Enter belongs to the window thread, never to a default button.
        push->setAutoDefault(false);
        push->setDefault(false);
        push->setCheckable(c.kind == Kind::kToggle);
        button = push;
      }
      // clicked is emitted for the person's clicks but not for setChecked, so the states that
      // Apply sets do not come back as kClick.
      QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
        InputEvent in;
        in.kind = InputEvent::Kind::kClick;
        in.id = id;
        PostInput(in);
      });
      widget = button;
      break;
    }
    case Kind::kEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setReadOnly((s & st::ES_READONLY) != 0);
      edit->setFrame((s & st::WS_BORDER) != 0);
      Qt::Alignment align = Qt::AlignLeft;
      if (s & st::ES_RIGHT) align = Qt::AlignRight;
      if (s & st::ES_CENTER) align = Qt::AlignHCenter;
      edit->setAlignment(align | Qt::AlignVCenter);
      // The validator accepts only digits, and also the empty text.
      if (s & st::ES_NUMBER) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      c.lineEdit = edit;
      widget = edit;
      break;
    }
    case Kind::kCombo: {
      auto* combo = new QComboBox(parent);
      // Only combos with CBS_DROPDOWN get an edit field; other combo boxes leave c.lineEdit null,
      // and Apply and SelectAll check for that.
      if (s & st::CBS_DROPDOWN) {
        // The window thread keeps the list: Enter adds nothing, and nothing is completed
        // behind the person's back.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        c.lineEdit = combo->lineEdit();
        // Qt picks the entry that the edit part's text names when the person leaves it, and
        // reports that as activated; only a pick from the list is a selection, so the combo
        // box is not told that editing ended.
        QObject::disconnect(c.lineEdit, SIGNAL(editingFinished()), combo, nullptr);
      }
      // Apply also blocks the combo's signals, but the applying_ test covers an activation raised
      // while Show or another apply is under way.
      QObject::connect(combo, &QComboBox::activated, this, [this, id](int index) {
        if (applying_) return;
        InputEvent in;
        in.kind = InputEvent::Kind::kComboSelect;
        in.id = id;
        in.index = index;
        PostInput(in);
      });
      widget = combo;
      break;
    }
    case Kind::kProgress: {
      auto* bar = new SolidProgressBar(parent);
      bar->setTextVisible(false);
      bar->setFocusPolicy(Qt::NoFocus);
      widget = bar;
      break;
    }
  }

  if (c.kind != Kind::kLabel && c.kind != Kind::kGroupBox && c.kind != Kind::kProgress) {
    // A click gives any of these the focus, as the native controls take it; only tab stops
    // are reached with Tab.
    widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  if (c.lineEdit) {
    // textEdited comes only from the person's editing, not from setText, so the texts that
    // ApplyText writes are not reported back.
    QObject::connect(c.lineEdit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
      auto it = controls_.find(id);
      if (it != controls_.end()) TextEdited(it->second, text);
    });
  }

  QRect r = MapDialogRect(item.rect);
  // Example: a template height of 100 pixels, a box height of 24 and a line height of 16 leave
  // (100-24)/16 = 4 visible entries; the result is never less than 1.
  if (c.kind == Kind::kCombo) {
    // The template's height is the dropped-down list's; the box itself keeps its own height.
    auto* combo = static_cast<QComboBox*>(widget);
    const int boxHeight = combo->sizeHint().height();
    const int lineHeight = std::max(1, QFontMetrics(window_->font()).height());
    combo->setMaxVisibleItems(std::max(1, (r.height() - boxHeight) / lineHeight));
    r.setHeight(boxHeight);
  }
  widget->setGeometry(r);
  widget->setVisible((s & st::WS_VISIBLE) != 0);
  c.widget = widget;
}

// The text is recorded in TypedEcho before it is posted, so that the model's later echo of it can
// be recognised and skipped.
void Host::TextEdited(Control& c, const QString& text) {
  if (applying_) return;
  c.typed.Typed(text);
  InputEvent in;
  in.kind = InputEvent::Kind::kEditText;
  in.id = c.item.id;
  in.text = text.toStdString();
  PostInput(in);
}

// Applies a model text to an edit or a combo box's edit field without undoing typing that is
// still on its way to the window thread (TypedEcho).
void Host::ApplyText(Control& c, const QString& text) {
  QLineEdit* edit = c.lineEdit;
  // Example: after the person types "a" and then "ab", an echo of "a" is skipped while "ab" is
  // still pending, and the echo of "ab" passes but matches the field, so nothing is set. A text
  // that was never typed clears what is pending and is written.
  if (c.typed.ShouldApply(text) && edit->text() != text) {
    const QSignalBlocker block(edit);
    edit->setText(text);
  }
}

// Each call raises applying_ and blocks the widget's signals. It first adjusts the enabled state
// while keeping the focus rules, then updates the kind-specific content, and finally records s as
// the state shown.
void Host::Apply(Control& c, const ControlState& s) {
  ++applying_;
  QWidget* w = c.widget;
  const QSignalBlocker block(w);
  if (w->isEnabled() != s.enabled) {
    QWidget* focused = window_->focusWidget();
    const bool hasFocus = focused && (focused == w || w->isAncestorOf(focused));
    if (!s.enabled && hasFocus) {
      // A native control keeps the focus while disabled; Qt would hand it to the next control
      // without the person doing anything. Park it on the window instead.
      window_->setFocus(Qt::OtherFocusReason);
    }
    w->setEnabled(s.enabled);
    // When a control is re-enabled and it holds the model's focus, it takes Qt's focus back, but
    // only if nothing else has the focus or the focus was parked on the window.
    if (s.enabled && c.item.id == focus_ && (!focused || focused == window_)) {
      w->setFocus(Qt::OtherFocusReason);
    }
  }
  const QString text = QtText(s.text);

  switch (c.kind) {
    case Kind::kLabel: {
      auto* label = static_cast<QLabel*>(w);
      if (label->text() != text) label->setText(text);
      break;
    }
    case Kind::kGroupBox: {
      auto* box = static_cast<QGroupBox*>(w);
      if (box->title() != text) box->setTitle(text);
      break;
    }
    case Kind::kPushButton: {
      auto* button = static_cast<QAbstractButton*>(w);
      if (button->text() != text) button->setText(text);
      break;
    }
    case Kind::kToggle: {
      auto* button = static_cast<QAbstractButton*>(w);
      if (button->text() != text) button->setText(text);
      button->setChecked(s.check != 0);
      break;
    }
    case Kind::kCheckBox:
      static_cast<QAbstractButton*>(w)->setChecked(s.check != 0);
      break;
    case Kind::kEdit:
      ApplyText(c, QString::fromStdString(s.text));
      break;
    case Kind::kCombo: {
      auto* combo = static_cast<QComboBox*>(w);
      QLineEdit* edit = c.lineEdit;  // nullptr for a list without an edit field
      const QSignalBlocker blockEdit(edit);
      const QString typed = edit ? edit->text() : QString();
      const int cursor = edit ? edit->cursorPosition() : 0;
      QStringList items;
      items.reserve(static_cast<qsizetype>(s.items.size()));
      for (const std::string& item : s.items) items.push_back(QString::fromStdString(item));
      // The list is rebuilt only when the texts differ in count or order, because clearing it also
      // resets the selection and the edit field.
      bool same = combo->count() == items.size();
      for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == items[i];
      if (!same) {
        combo->clear();
        combo->addItems(items);
      }
      // A selection outside the list becomes -1, which means no entry is selected. Example: curSel
      // 5 with 3 entries gives -1.
      const int sel = (s.curSel >= 0 && s.curSel < combo->count()) ? s.curSel : -1;
      if (combo->currentIndex() != sel) combo->setCurrentIndex(sel);
      // Changing the list or the selection rewrites the edit field; put the field back as it
      // was, then let the model's text decide.
      if (edit) {
        if (edit->text() != typed) {
          edit->setText(typed);
          edit->setCursorPosition(cursor);
        }
        ApplyText(c, QString::fromStdString(s.text));
      }
      break;
    }
    case Kind::kProgress: {
      auto* bar = static_cast<QProgressBar*>(w);
      // The range is ordered and the position clamped into it. Example: a low of 10 and a high of
      // 0 give 0..10, and a position of 15 shows as 10.
      const int low = std::min(s.rangeLow, s.rangeHigh);
      const int high = std::max(s.rangeLow, s.rangeHigh);
      if (low == high) {
        // An empty range shows an empty bar, not Qt's busy indicator.
        bar->setRange(0, 1);
        bar->setValue(0);
      } else {
        bar->setRange(low, high);
        bar->setValue(std::clamp(s.pos, low, high));
      }
      // The palette is touched only on the first apply or when the colour changes; CLR_DEFAULT
      // restores the default palette.
      if (!c.hasShown || c.shown.barColor != s.barColor) {
        if (s.barColor == CLR_DEFAULT) {
          bar->setPalette(QPalette());
        } else {
          QPalette pal = bar->palette();
          pal.setColor(QPalette::Highlight, FromColorRef(s.barColor));
          bar->setPalette(pal);
        }
      }
      break;
    }
  }
  c.shown = s;
  c.hasShown = true;
  --applying_;
}

void Host::ControlChanged(const ControlState& state) {
  if (auto it = controls_.find(state.id); it != controls_.end()) Apply(it->second, state);
}

// Id 0 means no control has the focus, so any widget holding it gives it up.
void Host::ApplyFocus(int id) {
  if (!window_) return;
  ++applying_;
  if (id == 0) {
    if (QWidget* f = window_->focusWidget()) f->clearFocus();
  } else if (QWidget* w = Widget(id)) {
    // A disabled control cannot hold Qt's focus; the window holds it for the control.
    if (w->isEnabled()) {
      w->setFocus(Qt::OtherFocusReason);
    } else {
      window_->setFocus(Qt::OtherFocusReason);
    }
  }
  --applying_;
}

// focus_ is stored even when no window exists, so that the next Show applies it.
void Host::FocusChanged(int id) {
  focus_ = id;
  ApplyFocus(id);
}

// This does nothing for controls without an edit field.
void Host::SelectAll(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end() || !it->second.lineEdit) return;
  ++applying_;
  const QSignalBlocker block(it->second.lineEdit);
  it->second.lineEdit->selectAll();
  --applying_;
}

// close() only hides the window; it stays, and Window() keeps returning it, until the next Show or
// the host's destruction deletes it.
void Host::Hide() {
  hidden.store(true);
  if (window_) window_->CloseForGood();
}

// Walks up from the focused widget, so that the focus landing in a combo box's inner line edit is
// named by the combo's id. It returns 0 when no control owns the widget.
int Host::ControlOf(QWidget* w) const {
  for (; w && w != window_; w = w->parentWidget()) {
    if (auto it = widgetIds_.find(w); it != widgetIds_.end()) return it.value();
  }
  return 0;
}

// Only key presses and focus-ins on widgets of this window are examined; every other event passes
// on untouched.
bool Host::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::KeyPress && type != QEvent::FocusIn) || !window_ ||
      !watched->isWidgetType()) {
    return false;
  }
  auto* w = static_cast<QWidget*>(watched);
  if (w->window() != window_) return false;

  if (type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    InputEvent in;
    // Enter and Esc are consumed, so no widget acts on them and the window thread alone decides
    // what they do; all other keys go on to the widget.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      in.kind = InputEvent::Kind::kEnter;
    } else if (key == Qt::Key_Escape) {
      in.kind = InputEvent::Kind::kEscape;
    } else {
      return false;
    }
    PostInput(in);
    return true;
  }

  // FocusIn: only the person's moves are news to the window thread; the ones this view makes
  // while applying the model (or that Qt makes on its own) are not.
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  if (applying_ || reason == Qt::OtherFocusReason) return false;
  const int id = ControlOf(w);
  // Focus moves are reported only when they change focus_; updating focus_ here keeps a repeat of
  // the same move from being posted twice.
  if (id != 0 && id != focus_) {
    focus_ = id;
    InputEvent in;
    in.kind = InputEvent::Kind::kFocus;
    in.id = id;
    PostInput(in);
  }
  return false;
}

int Host::RunMessageBox(const MessageBoxRequest& request) {
  {
    // The answerer is copied under the lock and called after unlocking, so that it may call
    // SetModalAnswerer itself and other threads are not held up while it runs.
    std::unique_lock lock(answerMutex_);
    if (messageBoxAnswerer_) {
      auto answerer = messageBoxAnswerer_;
      lock.unlock();
      return answerer(request);
    }
  }
  // With no answerer set, a real message box opens on this window.
  return ShowMessageBox(window_, request);
}

std::optional<std::string> Host::RunFileDialog(const FileDialogRequest& request) {
  {
    std::unique_lock lock(answerMutex_);
    if (fileDialogAnswerer_) {
      auto answerer = fileDialogAnswerer_;
      lock.unlock();
      return answerer(request);
    }
  }
  return ShowFileDialog(window_, request);
}

}  // namespace qtview_detail

// ---------------------------------------------------------------------------------------

QtView::QtView(std::map<HICON, QIcon> icons) : host_(new qtview_detail::Host(std::move(icons))) {}

QtView::~QtView() { delete host_; }

template <typename Fn>
void QtView::Post(Fn&& fn) {
  // Every posted call goes through the one GuiCalls queue, which is what keeps the calls in the
  // order they were made.
  host_->calls.Post(std::forward<Fn>(fn));
}

void QtView::Show(const DialogTemplate& tmpl, const std::vector<ControlState>& controls, HICON icon,
                  InputSink sink) {
  // The template, the states and the sink are copied or moved into the lambda, so the caller's
  // objects may go away before the GUI thread runs it.
  Post([host = host_, tmpl, controls, icon, sink = std::move(sink)]() mutable {
    host->Show(tmpl, controls, icon, std::move(sink));
  });
}

void QtView::Hide() {
  // Input stops at once; the window goes when the GUI thread gets to it.
  host_->hidden.store(true);
  Post([host = host_] { host->Hide(); });
}

void QtView::OnControlChanged(const ControlState& state) {
  Post([host = host_, state] { host->ControlChanged(state); });
}

void QtView::OnFocusChanged(int id) {
  Post([host = host_, id] { host->FocusChanged(id); });
}

void QtView::OnSelectAll(int id) {
  Post([host = host_, id] { host->SelectAll(id); });
}

// Blocks until the GUI thread has answered. The answer comes back through a promise; a
// request that the GUI thread drops unanswered (the view going away) is refused.
template <typename Result, typename Run>
Result QtView::Ask(Run run, Result refused) {
  // On the GUI thread the request runs directly; posting it and then waiting would block the very
  // thread that has to run it.
  if (QThread::currentThread() == host_->thread()) return run(host_);
  // The promise is held by a shared pointer, so the queued lambda can still set its value after
  // this frame has handed it over.
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> answer = promise->get_future();
  Post([host = host_, run, promise] { promise->set_value(run(host)); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return refused;
  }
}

int QtView::MessageBox(const MessageBoxRequest& request) {
  // IDCANCEL is the answer given when the request is refused, as std::nullopt is for the file
  // dialog.
  return Ask<int>([request](qtview_detail::Host* host) { return host->RunMessageBox(request); },
                  IDCANCEL);
}

std::optional<std::string> QtView::FileDialog(const FileDialogRequest& request) {
  return Ask<std::optional<std::string>>(
      [request](qtview_detail::Host* host) { return host->RunFileDialog(request); }, std::nullopt);
}

void QtView::SetModalAnswerer(MessageBoxAnswerer answerer) {
  host_->SetAnswerer(std::move(answerer));
}
void QtView::SetModalAnswerer(FileDialogAnswerer answerer) {
  host_->SetAnswerer(std::move(answerer));
}

// This shares the queue with every other posted call, so fn runs after all the calls made before
// it.
void QtView::PostToGui(std::function<void()> fn) { Post(std::move(fn)); }

// These inspection calls read Host directly without posting, so they belong on the GUI thread.
QWidget* QtView::Window() const { return host_->Window(); }
QWidget* QtView::Widget(int id) const { return host_->Widget(id); }
QSize QtView::BaseUnits() const { return host_->BaseUnits(); }
QRect QtView::MapDialogRect(const CRect& dlu) const { return host_->MapDialogRect(dlu); }

}  // namespace zfw

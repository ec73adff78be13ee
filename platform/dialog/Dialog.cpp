#include "platform/dialog/Dialog.h"

#include "platform/dialog/detail/DialogWidget.h"
#include "platform/dialog/detail/GuiInternals.h"
#include "platform/gui/Application.h"
#include "platform/gui/ModalLoops.h"
#include "platform/gui/Window.h"
#include "platform/gui/detail/GuiQueue.h"
#include "platform/gui/detail/MessageBoxImpl.h"
#include "platform/gui/detail/HandleRegistry.h"
#include "platform/gui/detail/TimerSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace kv {

namespace detail {

namespace {

// Live dialogs by handle.
HandleRegistry<DialogHandle, DialogImpl> registry;

// Gives null for a handle that is not registered, which the callers take to mean that the dialog
// is gone.
DialogImpl* lookupDialog(DialogHandle handle) { return registry.find(handle); }

// The length is passed along, so the view need not end in a zero byte; the bytes are read as
// UTF-8.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string stdText(const QString& text) { return text.toUtf8().toStdString(); }

// Label texts mark an access key with "&" and write a literal "&" as "&&"; a label shows
// the text without the marks.
QString withoutAccessMarks(const QString& text) {
    QString shown;
    // A mark is skipped and the character after it is copied unseen, so "Save && E&xit" becomes
    // "Save & Exit". A lone "&" at the very end has nothing to mark and is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Multi-line texts travel with "\r\n" between lines; the widgets keep "\n".
QString toWidgetLines(const QString& text) {
    QString lines = text;
    return lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Expects text with bare "\n" breaks, as toPlainText() gives it; a "\r\n" already in the text
// would come out as "\r\r\n".
QString fromWidgetLines(const QString& text) {
    QString lines = text;
    return lines.replace(u'\n', QStringLiteral("\r\n"));
}

// Each row is a string with one palette key per pixel. Whatever has no colour stays transparent: a
// key not in the palette, the rest of a short row, and rows that are not there.
QPixmap iconPixmap(const IconTemplate& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < icon.height && y < static_cast<int>(icon.rows.size()); ++y) {
        const char* row = icon.rows[y];
        for (int x = 0; x < icon.width && row[x] != '\0'; ++x) {
            for (const IconColor& entry : icon.palette) {
                if (entry.key == row[x]) {
                    image.setPixel(x, y, qRgb(entry.color.red, entry.color.green, entry.color.blue));
                    break;
                }
            }
        }
    }
    return QPixmap::fromImage(image);
}

// Typed letters become capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The line edit takes back the changed input, so rewriting it here is what turns the letters
    // into capitals; no input is refused.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// Declared ahead because DialogImpl holds a QPointer to it, while its own inline methods need the
// complete DialogImpl.
class DialogWidget;

// What the dialog remembers about one control. The widget belongs to its Qt parent, the dialog
// widget, so the pointer is only borrowed and the entry must go when the dialog goes.
struct Control {
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    QWidget* widget = nullptr;
    QString labelText;   // static texts: the text as set, access marks included
    int listIndex = -1;  // drop-down lists: the entry chosen before the user's choice
};

// The state behind a Dialog, reused from one create() to the next. The signal handlers of the
// controls capture its plain address, so no control may signal once it is gone; destroy() blocks
// their signals before the widgets' delayed deletion.
struct DialogImpl {
    explicit DialogImpl(Dialog& owner) : owner(owner) {}

    // The Dialog owns this object, so the reference holds for as long as the object lives.
    Dialog& owner;
    DialogHandle handle = kNoDialog;
    // Set from build() until the dialog ends; exists() tests nothing else.
    QPointer<DialogWidget> widget;
    // Keyed by control identifier, or by a made-up negative key where build() could not use the
    // identifier. Entries of a std::map do not move, so a Control pointer stays good until the map
    // is cleared.
    std::map<int, Control> controls;
    TimerSet timers;
    // The command sent by Enter when no push button of this dialog has the focus.
    int defaultId = kDialogOk;
    // Pixel sizes behind the dialog units; build() replaces them with values measured from the
    // dialog's font.
    int baseX = 8;
    int baseY = 16;
    // Decides what a close request means, and whether destroy() has a waiting runModal() to end.
    bool modal = false;
    int modalResult = 0;
    // Set while the dialog is being taken down, so that a destroy() called from onDestroy()
    // returns at once instead of starting over.
    bool destroying = false;
    bool settingText = false;  // programmatic text changes send no notifications

    // Null for an unknown identifier, and for any identifier once the dialog has ended. A handler
    // may end the dialog, so look the entry up again after calling one.
    Control* find(int id) {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }
    const Control* find(int id) const {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }

    void build(const DialogTemplate& dialogTemplate, QWidget* ownerWidget);
    QWidget* makeControl(const ControlTemplate& control, Control& entry);
    void command(int id, int code) { owner.onCommand(id, code); }
    void keyPressed(QKeyEvent* event);
    // Only asks: a modal dialog gets the Cancel command and a modeless one onClose(), and the
    // handler decides whether the dialog really ends.
    void closeRequested() {
        if (modal) owner.onCommand(kDialogCancel, BN_CLICKED);
        else owner.onClose();
    }
    void widgetGone();
    void unregister();

    void message(int id, intptr_t param) { owner.onMessage(id, param); }
    void paint() { owner.onPaint(); }
    static QWidget* widgetOf(const Dialog& dialog);

    // The lookup happens when the call is due, not when it was posted, so a dialog that ended in
    // between is passed over.
    static void deliver(DialogHandle handle, const std::function<void(DialogImpl&)>& call) {
        if (DialogImpl* impl = lookupDialog(handle)) call(*impl);
    }
};

// The Qt window of the dialog; it forwards events for as long as `impl` is set. Whoever drops the
// widget on purpose clears `impl` first, and from then on it reports nothing, not even its own
// deletion.
class DialogWidget : public QDialog {
public:
    DialogWidget(DialogImpl* impl, QWidget* parent) : QDialog(parent), impl(impl) {}
    // `impl` is still set here only when Qt deletes the widget on its own account, for example
    // together with its parent window.
    ~DialogWidget() override {
        if (impl) impl->widgetGone();
    }
    DialogImpl* impl;

protected:
    // Ignoring the event keeps the window open; it goes away only if the handler ends the dialog.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (impl) impl->closeRequested();
    }
    // Qt passes a key on to the dialog when the focused control has not used it, so a multi-line
    // edit keeps Enter for itself.
    void keyPressEvent(QKeyEvent* event) override {
        if (impl) impl->keyPressed(event);
    }
    // The dialog closes only through its own handlers, never by Qt's defaults.
    void reject() override {}
};

// A static text; with `notify` it reports clicks.
class StaticText : public QLabel {
public:
    // `notify` stays changeable because makeHyperlink() can turn reporting on after the label has
    // been built.
    StaticText(DialogImpl* impl, int id, bool notify, QWidget* parent)
        : QLabel(parent), notify(notify), impl_(impl), id_(id) {}
    bool notify;

protected:
    // A click counts when the left button is released inside the label; dragging off before
    // letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (notify && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            impl_->command(id_, STN_CLICKED);
    }

private:
    DialogImpl* impl_;
    int id_;
};

// The link colour, (0, 0, 192).
const QColor kLinkColor(0, 0, 192);

// The dialog side of the links: one per dialog, however many links it holds. It gives its
// links their colour, again whenever the dialog's palette changes (a new desktop theme).
class HyperlinkParent : public QObject {
public:
    static constexpr const char* kName = "kvHyperlinkParent";

    // The dialog's hook, installed on the first link.
    static HyperlinkParent* of(QWidget* dialog) {
        // The class declares no meta-object of its own, so it is the object name that tells the
        // hook apart from the dialog's other children. No other direct child may use that name.
        if (auto* hook = dialog->findChild<HyperlinkParent*>(kName, Qt::FindDirectChildrenOnly)) return hook;
        auto* hook = new HyperlinkParent(dialog);
        dialog->installEventFilter(hook);
        return hook;
    }

    // Coloured at once, because the event filter acts only on later palette changes.
    void add(QLabel* link) {
        links_.push_back(link);
        colour(link);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Colouring a link changes the palette of the link and not of the dialog, so this does not
        // set itself off again.
        if (watched == parent() && event->type() == QEvent::PaletteChange)
            for (QLabel* link : links_)
                if (link) colour(link);
        return false;
    }

private:
    explicit HyperlinkParent(QWidget* dialog) : QObject(dialog) { setObjectName(kName); }
    // Starts from the label's current palette and replaces only the text colour, so the other
    // colours still follow the theme.
    static void colour(QLabel* link) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, kLinkColor);
        link->setPalette(palette);
    }
    // QPointer entries turn null when a label is deleted, which the loop above checks for.
    std::vector<QPointer<QLabel>> links_;
};

// The control side of a link: the hand pointer, and the underline while the pointer is over
// it. The first move over the link underlines it and captures the mouse, so that the move
// that leaves it is seen too; that one restores the plain font and releases the capture.
class HyperlinkControl : public QObject {
public:
    // Both fonts are copied from the label here, so the label must already have its final font; a
    // font set later would be lost at the first hover. The label is the parent and deletes this
    // object.
    explicit HyperlinkControl(QLabel* link)
        : QObject(link), link_(link), plain_(link->font()), underlined_(link->font()) {
        underlined_.setUnderline(true);
        link->setCursor(Qt::PointingHandCursor);
        // Without tracking, Qt reports moves only while a button is held down, and hovering would
        // go unnoticed.
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != link_) return false;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Holding the capture doubles as the "underlined" state. While it lasts the label also
            // gets moves from outside its area, and the first of those ends it.
            if (QWidget::mouseGrabber() == link_) {
                if (!link_->rect().contains(at)) plain();
            } else if (link_->rect().contains(at)) {
                link_->setFont(underlined_);
                link_->update();
                link_->grabMouse();
            }
            break;
        }
        // A label hidden under the pointer would see no leaving move, so the capture has to be
        // given up here.
        case QEvent::Hide:
            if (QWidget::mouseGrabber() == link_) plain();
            break;
        default:
            break;
        }
        // The event goes on to the label, which still has to see the mouse release that makes a
        // click.
        return false;
    }

private:
    void plain() {
        link_->setFont(plain_);
        link_->update();
        link_->releaseMouse();
    }
    QLabel* link_;
    QFont plain_;
    QFont underlined_;
};

// Gives Enter and Escape the same meaning in modal and modeless dialogs. Escape sends Cancel even
// where the close button would call onClose().
void DialogImpl::keyPressed(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the push button that has the focus, else the default one.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // The focused button must be in this very window; a push button focused in another window
        // does not count.
        if (focused && focused->window() == widget) focused->click();
        else command(defaultId, BN_CLICKED);
        return;
    }
    case Qt::Key_Escape:
        command(kDialogCancel, BN_CLICKED);
        return;
    default:
        event->ignore();
    }
}

// Creates the widget as a child of the dialog and connects its signals; build() then sets its
// font, place and states and stores the entry. Handlers are connected after the starting text is
// set, so the template's own text is not reported as a change. Each connection has the control as
// its context and ends with it.
QWidget* DialogImpl::makeControl(const ControlTemplate& t, Control& entry) {
    QWidget* parent = widget;
    const int id = t.id;
    const QString text = t.text ? QString::fromUtf8(t.text) : QString();
    switch (t.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, parent);
        // Qt makes push buttons in a dialog auto-default, which lets the default mark wander with
        // the focus; here the default stays the one chosen in build().
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [this, id] { command(id, BN_CLICKED); });
        return button;
    }
    case ControlKind::Edit: {
        if (t.style & MultiLine) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setPlainText(toWidgetLines(text));
            edit->setReadOnly(t.style & ReadOnly);
            // textChanged also fires when the program sets the text, hence the flag. The
            // single-line edit needs none, because textEdited reports only the user's edits.
            QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, id] {
                if (!settingText) command(id, EN_CHANGE);
            });
            return edit;
        }
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(t.style & ReadOnly);
        if (t.style & AlignRight) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The pattern also accepts an empty field. If both styles are set, NumbersOnly wins over
        // UpperCase.
        if (t.style & NumbersOnly)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        else if (t.style & UpperCase)
            edit->setValidator(new UpperCaseValidator(edit));
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, id] { command(id, EN_CHANGE); });
        return edit;
    }
    case ControlKind::Static: {
        auto* label = new StaticText(this, id, t.style & Notify, parent);
        // Kept with its marks, because text() must give back what was set and the label holds only
        // the stripped form.
        entry.labelText = text;
        label->setText(withoutAccessMarks(text));
        // By default a QLabel guesses the format, so a text that looks like markup would be
        // rendered instead of shown as written.
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment align = Qt::AlignTop;
        align |= (t.style & AlignCenter) ? Qt::AlignHCenter : (t.style & AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(align);
        label->setWordWrap(t.style & MultiLine);
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, parent);
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: {
        QAbstractButton* button = (t.kind == ControlKind::CheckBox || t.kind == ControlKind::AutoCheckBox)
                                      ? static_cast<QAbstractButton*>(new QCheckBox(text, parent))
                                      : static_cast<QAbstractButton*>(new QRadioButton(text, parent));
        // Qt would otherwise group radio buttons under the same parent and refuse to clear the
        // chosen one by a click, which the undo below relies on.
        button->setAutoExclusive(false);
        const ControlKind kind = t.kind;
        QObject::connect(button, &QAbstractButton::clicked, button, [this, id, kind, button] {
            // The signal arrives after Qt has toggled the mark. A click on an empty CheckBox sets
            // it, this clears it again, and the handler sees it empty and may call check().
            // setChecked() raises no further clicked signal.
            if (kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) {
                // The program owns the mark: undo the toggle the click made.
                button->setChecked(!button->isChecked());
            } else if (kind == ControlKind::AutoRadioButton) {
                // With Qt's grouping off, a click on the chosen button would clear it, so the mark
                // is set again.
                button->setChecked(true);
                // The automatic radio buttons of the whole dialog form one group, whatever frames
                // they are drawn in. The cast relies on the kind matching the widget made above.
                for (auto& [otherId, other] : controls)
                    if (otherId != id && other.kind == ControlKind::AutoRadioButton)
                        static_cast<QAbstractButton*>(other.widget)->setChecked(false);
            }
            command(id, BN_CLICKED);
        });
        return button;
    }
    case ControlKind::DropDownList: {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        // Qt sends this signal even when the user picks the current entry again. With entry 2
        // remembered, picking 2 reports only CBN_SELENDOK; picking 3 reports CBN_SELCHANGE and
        // then CBN_SELENDOK.
        QObject::connect(list, &QComboBox::activated, list, [this, id](int index) {
            Control* c = find(id);
            if (!c) return;
            bool changed = index != c->listIndex;
            // Stored before the handler runs: the handler may call select(), whose value must
            // stand, or end the dialog, after which `c` is no longer valid.
            c->listIndex = index;
            if (changed) command(id, CBN_SELCHANGE);
            // The lookup fails if the first handler ended the dialog, and then the second
            // notification is left out.
            if (find(id)) command(id, CBN_SELENDOK);
        });
        return list;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        // select() and resetContent() set the flag to stay quiet; choose() leaves it clear,
        // because it stands for a user's choice.
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, id] {
            if (!settingText) command(id, LBN_SELCHANGE);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this, id] { command(id, LBN_DBLCLK); });
        return list;
    }
    case ControlKind::ScrollBar: {
        auto* bar = new QScrollBar((t.style & Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
        // Starting values that hold until setScrollRange() and setScrollPage() are called.
        bar->setRange(0, 100);
        bar->setPageStep(0);
        // Qt sends this after moving the slider position but before taking it over as the value,
        // so the action can still be changed here. During onScroll(), scrollPos() therefore still
        // gives the old value.
        QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, id, bar](int action) {
            int code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
            case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
            case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // Read before the position is put back. With value 20 and a step of 1, a step right
            // reports 21 while the bar stays at 20, until the program calls setScrollPos().
            int track = bar->sliderPosition();
            // The program moves the bar: only a dragged thumb follows the pointer.
            if (code != SB_THUMBTRACK) bar->setSliderPosition(bar->value());
            owner.onScroll(id, code, track);
        });
        // Sent once at the end of a drag, after the SB_THUMBTRACK calls made along the way.
        QObject::connect(bar, &QScrollBar::sliderReleased, bar,
                         [this, id, bar] { owner.onScroll(id, SB_THUMBPOSITION, bar->sliderPosition()); });
        return bar;
    }
    // A plain QLabel, not a StaticText, so an icon reports no clicks and makeHyperlink() passes
    // over it. Without a picture the label stays empty.
    case ControlKind::Icon: {
        auto* label = new QLabel(parent);
        if (t.icon) label->setPixmap(iconPixmap(*t.icon));
        return label;
    }
    }
    return nullptr;
}

void DialogImpl::build(const DialogTemplate& t, QWidget* ownerWidget) {
    widget = new DialogWidget(this, ownerWidget);
    widget->setWindowTitle(t.caption ? QString::fromUtf8(t.caption) : QString());
    widget->setSizeGripEnabled(false);

    QFont font = QApplication::font();
    if (t.font.points > 0) {
        if (t.font.family) font.setFamily(QString::fromUtf8(t.font.family));
        font.setStyleHint(QFont::SansSerif);
        // Points to pixels: points x dpi / 72, rounded.
        font.setPixelSize(mulDiv(t.font.points, screenDpiY(), 72));
    }
    widget->setFont(font);
    // Base units: the average width of the 52 letters, rounded, and the line height.
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX = std::max(1, (letters / 26 + 1) / 2);
    baseY = std::max(1, metrics.height());
    widget->setFixedSize(dialogUnitsToPixelsX(t.cx, baseX), dialogUnitsToPixelsY(t.cy, baseY));

    bool defaultFound = false;
    std::vector<QWidget*> frames;
    int unnamed = -1000000;  // map keys for controls without an identifier of their own
    for (const ControlTemplate& c : t.controls) {
        Control entry;
        entry.kind = c.kind;
        entry.style = c.style;
        QWidget* control = makeControl(c, entry);
        if (!control) continue;
        control->setFont(font);
        int x = dialogUnitsToPixelsX(c.x, baseX);
        int y = dialogUnitsToPixelsY(c.y, baseY);
        int w = dialogUnitsToPixelsX(c.cx, baseX);
        int h = dialogUnitsToPixelsY(c.cy, baseY);
        // A drop-down list's height is that of its open list; closed it is one line high.
        if (c.kind == ControlKind::DropDownList) h = control->sizeHint().height();
        if (w <= 0 || h <= 0) {
            control->adjustSize();
            if (w <= 0) w = control->width();
            if (h <= 0) h = control->height();
        }
        control->setGeometry(x, y, w, h);
        if (c.style & Disabled) control->setEnabled(false);
        if (c.style & Hidden) control->hide();
        if (c.tip) control->setToolTip(QString::fromUtf8(c.tip));
        if (c.kind == ControlKind::GroupBox) frames.push_back(control);
        if (c.kind == ControlKind::DefPushButton && !defaultFound) {
            defaultFound = true;
            defaultId = c.id;
            static_cast<QPushButton*>(control)->setDefault(true);
        }
        entry.widget = control;
        int key = (c.id == -1 || controls.count(c.id)) ? unnamed++ : c.id;
        control->setProperty("kvControlId", key);
        controls.emplace(key, entry);
    }
    // Frames sit behind the controls they surround.
    for (QWidget* frame : frames) frame->lower();
}

void DialogImpl::unregister() { registry.remove(handle); }

void DialogImpl::widgetGone() {
    // The widget is being deleted under us (its owner went away): the same end as destroy().
    if (destroying) return;
    // Runs from the widget's destructor body, before Qt deletes the children, so onDestroy() can
    // still read the controls. The widget itself needs no deletion here, since that is already
    // under way.
    destroying = true;
    owner.onDestroy();
    unregister();
    timers.killAll();
    controls.clear();
    widget = nullptr;
    destroying = false;
}

} // namespace detail

using detail::DialogImpl;
using detail::DialogWidget;

// The DialogImpl exists from the start, so the methods below can use it without a check even
// before create().
Dialog::Dialog() : impl_(std::make_unique<DialogImpl>(*this)) {}

Dialog::~Dialog() {
    // Dialog's own onDestroy runs here: the subclass part is gone already.
    destroy();
}

// Returns false if the dialog already exists, if onInitDialog() refuses, or if the dialog ended
// during that call. The controls are all in place when onInitDialog() runs.
bool Dialog::create(const DialogTemplate& dialogTemplate, const Window* owner) {
    if (exists()) return false;
    impl_->build(dialogTemplate, detail::topWidgetOf(owner));
    // The window system's window exists from here on, so that its frame (where the platform
    // knows it before the first showing) counts in windowRect() during onInitDialog.
    impl_->widget->winId();
    // Registered before onInitDialog(), so that it can already post to its own dialog.
    impl_->handle = detail::registry.add(impl_.get());
    if (!onInitDialog()) {
        // Refused: gone without onDestroy.
        impl_->unregister();
        DialogWidget* w = impl_->widget;
        // Cut off first, so that the delayed deletion does not come back through widgetGone() and
        // call onDestroy() after all.
        w->impl = nullptr;
        impl_->widget = nullptr;
        impl_->controls.clear();
        impl_->timers.killAll();
        w->deleteLater();
        return false;
    }
    // onInitDialog() may have ended the dialog and still returned true.
    return exists();
}

int Dialog::runModal(const DialogTemplate& dialogTemplate, const Window* owner) {
    // After a shutdown has begun the dialog is cancelled before it opens.
    if (modalLoopsEnding()) return kDialogCancel;
    if (!create(dialogTemplate, owner)) return -1;
    impl_->modal = true;
    impl_->modalResult = 0;
    QPointer<DialogWidget> w = impl_->widget;
    w->setWindowModality(Qt::ApplicationModal);
    {
        // A shutdown cancels the dialog as its close box does; one that stays open after its
        // Cancel ends all the same.
        ModalLoop loop([this] {
            if (exists()) close();
            if (exists()) endDialog(kDialogCancel);
        });
        if (w) w->exec();
    }
    impl_->modal = false;
    int result = impl_->modalResult;
    destroy();
    return result;
}

// The result must be stored first: destroy() hands it to done(), and runModal() reads it once the
// loop has ended.
void Dialog::endDialog(int result) {
    impl_->modalResult = result;
    destroy();
}

// Does nothing on a dialog that does not exist or is already ending. onDestroy() comes first,
// while the controls can still be read; after that the handle is withdrawn, so posted calls still
// waiting find no dialog.
void Dialog::destroy() {
    if (!exists() || impl_->destroying) return;
    impl_->destroying = true;
    onDestroy();
    impl_->unregister();
    impl_->timers.killAll();
    DialogWidget* w = impl_->widget;
    // From here on exists() is false, and calls on the dialog find neither a widget nor controls.
    impl_->widget = nullptr;
    impl_->controls.clear();
    if (w) {
        // Keeps the later deletion from being reported as the owner window's doing, which would
        // run onDestroy() a second time.
        w->impl = nullptr;
        // Deleted once the current message is done: a handler may be running inside one of
        // its controls.
        for (QObject* child : w->findChildren<QObject*>()) child->blockSignals(true);
        // Ends the event loop in which runModal() is waiting; a modeless dialog has no such loop.
        if (impl_->modal) w->done(impl_->modalResult);
        w->hide();
        w->deleteLater();
    }
    impl_->destroying = false;
}

QWidget* detail::DialogImpl::widgetOf(const Dialog& dialog) { return dialog.impl_->widget.data(); }
QWidget* detail::dialogWidget(const Dialog& dialog) { return DialogImpl::widgetOf(dialog); }

int messageBox(const Dialog& owner, const std::string& text, const std::string& caption, unsigned flags) {
    MessageBoxRequest request{nullptr, text, caption, flags};
    request.ownerDialog = &owner;
    return detail::showMessageBox(request, [&owner] { return detail::dialogWidget(owner); });
}

void showNotices(const Dialog& owner, const Outcome& outcome) {
    for (const Notice& n : outcome.notices())
        messageBox(owner, n.text, n.caption, MB_OK | (n.warning ? MB_ICONWARNING : 0u));
}

Notice dialogCreationNotice(int error) {
    char text[32];
    std::snprintf(text, sizeof text, "Error x%x", static_cast<unsigned>(error));
    return Notice{text, "CreateDialog", true, true};
}

bool Dialog::exists() const { return impl_->widget != nullptr; }
// The stored number is not reset when the dialog ends, so existence is checked before it is given
// out.
DialogHandle Dialog::handle() const { return exists() ? impl_->handle : kNoDialog; }

void Dialog::show(int showCommand) {
    if (!exists()) return;
    QWidget* w = impl_->widget;
    switch (showCommand) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
    }
}

void Dialog::bringToFront() {
    if (!exists()) return;
    QWidget* w = impl_->widget;
    // Showing a minimized window would leave it minimized, so it is restored instead.
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
}

void Dialog::raiseWithoutFocus() {
    if (!exists()) return;
    QWidget* w = impl_->widget;
    if (w->isHidden()) {
        // Shown without activation, so that showing does not take the focus either.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    w->raise();
}

bool Dialog::isActive() const { return exists() && impl_->widget->isActiveWindow(); }

Rect Dialog::windowRect() const {
    if (!exists()) return {};
    QRect r = impl_->widget->frameGeometry();
    // Right and bottom lie one past the last pixel: x 100 and width 300 give 400, where
    // QRect::right() would give 399.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

Rect Dialog::clientRect() const {
    if (!exists()) return {};
    return {0, 0, impl_->widget->width(), impl_->widget->height()};
}

void Dialog::moveTo(int x, int y) {
    // For a window, Qt places the outer frame, so x and y match the left and top of windowRect().
    if (exists()) impl_->widget->move(x, y);
}

void Dialog::setTitle(std::string_view title) {
    if (exists()) impl_->widget->setWindowTitle(detail::qText(title));
}

std::string Dialog::title() const {
    return exists() ? detail::stdText(impl_->widget->windowTitle()) : std::string();
}

void Dialog::setIcons(const IconTemplate& big, const IconTemplate& small) {
    if (!exists()) return;
    QIcon icon;
    icon.addPixmap(detail::iconPixmap(big));
    icon.addPixmap(detail::iconPixmap(small));
    impl_->widget->setWindowIcon(icon);
}

int Dialog::baseUnitX() const { return impl_->baseX; }
int Dialog::baseUnitY() const { return impl_->baseY; }

bool Dialog::hasControl(int id) const { return impl_->find(id) != nullptr; }

// Relative to the dialog's client area, since the controls are direct children of the dialog;
// right and bottom are exclusive, as in windowRect().
Rect Dialog::controlRect(int id) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return {};
    QRect r = c->widget->geometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Sets text without a notification, unlike typing by the user. Lists and scroll bars have no text
// of this kind and are left alone.
void Dialog::setText(int id, std::string_view text) {
    detail::Control* c = impl_->find(id);
    if (!c) return;
    QString value = detail::qText(text);
    impl_->settingText = true;
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) edit->setText(value);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(c->widget)) multi->setPlainText(detail::toWidgetLines(value));
    else if (auto* label = qobject_cast<QLabel*>(c->widget)) {
        c->labelText = value;
        label->setText(detail::withoutAccessMarks(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(c->widget)) button->setText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(c->widget)) group->setTitle(value);
    impl_->settingText = false;
}

std::string Dialog::toolTip(int id) const {
    const detail::Control* c = impl_->find(id);
    return c ? detail::stdText(c->widget->toolTip()) : std::string();
}

std::string Dialog::text(int id) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return {};
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) return detail::stdText(edit->text());
    if (auto* multi = qobject_cast<QPlainTextEdit*>(c->widget))
        return detail::stdText(detail::fromWidgetLines(multi->toPlainText()));
    // Returns the text with its access marks, not the stripped form on the screen. An icon's entry
    // has no text, so it gives an empty string.
    if (qobject_cast<QLabel*>(c->widget)) return detail::stdText(c->labelText);
    if (auto* button = qobject_cast<QAbstractButton*>(c->widget)) return detail::stdText(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(c->widget)) return detail::stdText(group->title());
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) return detail::stdText(list->currentText());
    return {};
}

void Dialog::enable(int id, bool enabled) {
    if (detail::Control* c = impl_->find(id)) c->widget->setEnabled(enabled);
}

bool Dialog::isEnabled(int id) const {
    const detail::Control* c = impl_->find(id);
    // Qt counts a control as disabled while its dialog is disabled, so this can be false without a
    // call to enable().
    return c && c->widget->isEnabled();
}

void Dialog::showControl(int id, bool visible) {
    if (detail::Control* c = impl_->find(id)) c->widget->setVisible(visible);
}

bool Dialog::textFits(int id) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return true;
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        // The text area as QLineEdit lays it out: the style's contents rectangle, less the
        // text margins and its own two pixels each side, with room for the cursor.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        return edit->fontMetrics().horizontalAdvance(edit->text()) + 1 <= area.width() - 2 * 2;
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(c->widget)) {
        QTextDocument* document = multi->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            document->documentLayout()->blockBoundingRect(block);  // lays the block out
            if (block.layout() != nullptr && block.layout()->lineCount() > 1) return false;
        }
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(c->widget)) {
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
        return needed.width() <= label->contentsRect().width() && needed.height() <= label->contentsRect().height();
    }
    return true;
}

bool Dialog::isVisible(int id) const {
    // Visible as far as the control itself is concerned, whether or not the dialog is shown.
    const detail::Control* c = impl_->find(id);
    return c && !c->widget->isHidden();
}

void Dialog::setFocus(int id) {
    if (detail::Control* c = impl_->find(id)) c->widget->setFocus(Qt::OtherFocusReason);
}

int Dialog::focusedControl() const {
    if (!exists()) return 0;
    // The focus may sit on an inner part of a control, so the walk goes up until a widget carries
    // a key. The result is 0 if there is none, and the made-up negative key for a control stored
    // under one.
    QWidget* focused = impl_->widget->focusWidget();
    for (; focused && focused != impl_->widget; focused = focused->parentWidget()) {
        QVariant key = focused->property("kvControlId");
        if (key.isValid()) {
            int id = key.toInt();
            return impl_->find(id) ? id : 0;
        }
    }
    return 0;
}

void Dialog::selectText(int id, int first, int last) {
    detail::Control* c = impl_->find(id);
    if (!c) return;
    if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        // A negative `last` means the end of the text: with five characters, first 0 and last -1
        // select all five, while 1 and 3 select two.
        int end = last < 0 ? static_cast<int>(edit->text().size()) : last;
        edit->setSelection(first, end - first);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(c->widget)) {
        // The first setPosition() also moves the anchor, and the second leaves it behind, which
        // makes the selection. Positions count a line break as one character, although text()
        // returns two for it.
        QTextCursor cursor = multi->textCursor();
        cursor.setPosition(first);
        cursor.setPosition(last < 0 ? static_cast<int>(multi->toPlainText().size()) : last, QTextCursor::KeepAnchor);
        multi->setTextCursor(cursor);
    }
}

// Sends no BN_CLICKED, and setting one radio button does not clear the others; only a click on an
// automatic one does that.
void Dialog::check(int id, bool checked) {
    if (detail::Control* c = impl_->find(id))
        if (qobject_cast<QCheckBox*>(c->widget) || qobject_cast<QRadioButton*>(c->widget))
            static_cast<QAbstractButton*>(c->widget)->setChecked(checked);
}

bool Dialog::isChecked(int id) const {
    const detail::Control* c = impl_->find(id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    return button && button->isChecked();
}

void Dialog::showList(int id, bool open) {
    detail::Control* c = impl_->find(id);
    auto* list = c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
    if (!list) return;
    if (open) list->showPopup();
    else list->hidePopup();
}

bool Dialog::isListOpen() const {
    if (!exists()) return false;
    for (const auto& [id, c] : impl_->controls) {
        auto* list = qobject_cast<QComboBox*>(c.widget);
        if (list && list->view() && list->view()->isVisible()) return true;
    }
    return false;
}

bool Dialog::isHeldDown(int id) const {
    const detail::Control* c = impl_->find(id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    return button && button->isDown();
}

void Dialog::setHeldDown(int id, bool down) {
    // Changes only the pressed look; no click is reported.
    if (detail::Control* c = impl_->find(id))
        if (auto* button = qobject_cast<QAbstractButton*>(c->widget)) button->setDown(down);
}

// Takes the same path as a user's click, marks and notifications included. Disabled controls and
// labels that do not report clicks are passed over.
void Dialog::click(int id) {
    detail::Control* c = impl_->find(id);
    if (!c || !c->widget->isEnabled()) return;
    if (auto* button = qobject_cast<QAbstractButton*>(c->widget)) button->click();
    else if (auto* label = dynamic_cast<detail::StaticText*>(c->widget); label && label->notify)
        impl_->command(id, STN_CLICKED);
}

void Dialog::makeHyperlink(int id) {
    detail::Control* c = impl_->find(id);
    auto* label = c ? dynamic_cast<detail::StaticText*>(c->widget) : nullptr;
    // The property marks a finished link; a second pass would install another event filter on the
    // same label.
    if (!label || label->property("kvHyperlink").toBool()) return;
    detail::HyperlinkParent::of(impl_->widget)->add(label);
    label->notify = true;
    new detail::HyperlinkControl(label);
    label->setProperty("kvHyperlink", true);
}

// Returns the index of the new entry, which is the last one, or -1 if the control is missing or is
// not a list.
int Dialog::addString(int id, std::string_view text) {
    detail::Control* c = impl_->find(id);
    if (!c) return -1;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) {
        // Adding the first entry would select it; a new list has no selection.
        QSignalBlocker quiet(list);
        int before = list->currentIndex();
        list->addItem(detail::qText(text));
        if (before < 0) list->setCurrentIndex(-1);
        return list->count() - 1;
    }
    if (auto* list = qobject_cast<QListWidget*>(c->widget)) {
        list->addItem(detail::qText(text));
        return list->count() - 1;
    }
    return -1;
}

void Dialog::resetContent(int id) {
    detail::Control* c = impl_->find(id);
    if (!c) return;
    impl_->settingText = true;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) list->clear();
    else if (auto* box = qobject_cast<QListWidget*>(c->widget)) box->clear();
    // Forgets the old choice, so that picking entry 0 of the refilled list counts as a change even
    // if entry 0 was chosen before.
    c->listIndex = -1;
    impl_->settingText = false;
}

int Dialog::count(int id) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return 0;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) return list->count();
    if (auto* box = qobject_cast<QListWidget*>(c->widget)) return box->count();
    return 0;
}

// Sets the selection quietly; an index outside the list means no selection. To act as the user
// would, call choose().
void Dialog::select(int id, int index) {
    detail::Control* c = impl_->find(id);
    if (!c) return;
    impl_->settingText = true;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        // Keeps the remembered entry in step, so that the user picking this same entry later is
        // not reported as a change.
        c->listIndex = list->currentIndex();
    } else if (auto* box = qobject_cast<QListWidget*>(c->widget)) {
        box->setCurrentRow(index >= 0 && index < box->count() ? index : -1);
        if (index < 0) box->clearSelection();
    }
    impl_->settingText = false;
}

int Dialog::selection(int id) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return -1;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) return list->currentIndex();
    if (auto* box = qobject_cast<QListWidget*>(c->widget)) return box->currentRow();
    return -1;
}

std::string Dialog::itemText(int id, int index) const {
    const detail::Control* c = impl_->find(id);
    if (!c) return {};
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) return detail::stdText(list->itemText(index));
    if (auto* box = qobject_cast<QListWidget*>(c->widget))
        if (QListWidgetItem* item = box->item(index)) return detail::stdText(item->text());
    return {};
}

void Dialog::choose(int id, int index) {
    detail::Control* c = impl_->find(id);
    if (!c || !c->widget->isEnabled()) return;
    if (auto* list = qobject_cast<QComboBox*>(c->widget)) {
        if (index < 0 || index >= list->count()) return;
        // setCurrentIndex() alone does not send `activated`, so it is sent by hand. `listIndex`
        // still holds the old entry at that point, and the handler in makeControl() can tell
        // whether the choice changed.
        list->setCurrentIndex(index);
        emit list->activated(index);
    } else if (auto* box = qobject_cast<QListWidget*>(c->widget)) {
        box->setCurrentRow(index);  // reports LBN_SELCHANGE
    }
}

void Dialog::setScrollRange(int id, int minimum, int maximum) {
    if (detail::Control* c = impl_->find(id))
        if (auto* bar = qobject_cast<QScrollBar*>(c->widget)) bar->setRange(minimum, maximum);
}

void Dialog::setScrollPage(int id, int page) {
    if (detail::Control* c = impl_->find(id))
        if (auto* bar = qobject_cast<QScrollBar*>(c->widget)) bar->setPageStep(page);
}

void Dialog::setScrollPos(int id, int position) {
    // Qt limits the value to the range, so set the range first. No onScroll() follows, which lets
    // onScroll() itself call this.
    if (detail::Control* c = impl_->find(id))
        if (auto* bar = qobject_cast<QScrollBar*>(c->widget)) bar->setValue(position);
}

int Dialog::scrollPos(int id) const {
    const detail::Control* c = impl_->find(id);
    auto* bar = c ? qobject_cast<QScrollBar*>(c->widget) : nullptr;
    return bar ? bar->value() : 0;
}

void Dialog::scrollAction(int id, int code, int position) {
    detail::Control* c = impl_->find(id);
    auto* bar = c ? qobject_cast<QScrollBar*>(c->widget) : nullptr;
    if (!bar || !bar->isEnabled()) return;
    // Only reports the action; the bar stays where it is unless onScroll() moves it.
    onScroll(id, code, position);
}

void Dialog::setTimer(int id, int periodMs) {
    if (!exists()) return;
    DialogImpl* impl = impl_.get();
    // The callback holds a plain pointer, so the timers must not outlast the dialog; each way of
    // ending it calls killAll().
    impl_->timers.set(impl_->widget, id, periodMs, 0, [impl](int timerId) { impl->owner.onTimer(timerId); });
}

void Dialog::killTimer(int id) { impl_->timers.kill(id); }

void Dialog::close() {
    // The same request as the window's close button, so the dialog may still exist afterwards.
    if (exists()) impl_->closeRequested();
}

void Dialog::postCommand(int command, int code) { postDialogCommand(handle(), command, code); }
void Dialog::postMessage(int message, intptr_t param) { postDialogMessage(handle(), message, param); }
void Dialog::requestPaint() { postDialogPaint(handle()); }

namespace {

bool post(DialogHandle handle, std::function<void(DialogImpl&)> call) {
    // This check only lets the caller know early. The dialog may end before the queued call runs,
    // which is why deliver() looks it up once more.
    if (!detail::lookupDialog(handle)) return false;
    return kv::detail::queueOnGuiThread([handle, call = std::move(call)] { DialogImpl::deliver(handle, call); });
}

} // namespace

Rect screenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // The whole primary screen, including space taken by panels or a task bar. Without a screen
    // the result is the empty rectangle above.
    QRect r = screen->geometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

bool postDialogCommand(DialogHandle dialog, int command, int code) {
    return post(dialog, [command, code](DialogImpl& d) { d.command(command, code); });
}

bool postDialogMessage(DialogHandle dialog, int message, intptr_t param) {
    return post(dialog, [message, param](DialogImpl& d) { d.message(message, param); });
}

bool postDialogPaint(DialogHandle dialog) {
    return post(dialog, [](DialogImpl& d) { d.paint(); });
}

// The text is taken by value and moved into the queued call, so the caller's string need not live
// until the call runs.
bool postDialogText(DialogHandle dialog, int id, std::string text) {
    return post(dialog, [id, text = std::move(text)](DialogImpl& d) { d.owner.setText(id, text); });
}

} // namespace kv

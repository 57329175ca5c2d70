/*
 * Loads the QML root, holds it to the contract's property and callback lists, and carries typed
 * values and signals between it and C++. The lists are macros expanded several times here, which
 * keeps ids, checks, accessors and connections in step. Property access goes through cached
 * QQmlProperty objects and a Value conversion; a root signal goes through a relay, which counts
 * the running handler, to the installed function. All of it lives in one heap-allocated State,
 * whose address stays fixed while the window object moves. The contract check must pass before
 * properties are cached or signals connected.
 */
#include "quick_access/quick_access_window.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QGuiApplication>
#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <utility>

#include "quick-access/color_scheme.h"
#include "quick-access/display_override_rows.h"
#include "quick_access/internal/relays.h"
#include "quick_access/platform_color_scheme.h"

// The plugin is linked statically: without this reference the linker may leave it out, and its QML
// types would not be registered.
Q_IMPORT_QML_PLUGIN(Vorn_QuickAccessPlugin)

namespace vorn::quick_access {
namespace {

using quick_access_qml::DisplayOverrideRowModel;

// How a C++ type of the contract meets the root: the property type the root must declare,
// whether the facade writes the property itself (then the root must let it), and reading and
// writing through a QQmlProperty (which replaces a binding on write). A write reports whether
// the root took it.
template <class T>
struct Value;

template <class T>
struct PlainValue {
  static constexpr bool kWritten = true;
  static QMetaType qml_type() { return QMetaType::fromType<T>(); }
  static T read(const QQmlProperty& p) { return p.read().value<T>(); }
  static bool write(const QQmlProperty& p, const T& value) {
    return p.write(QVariant::fromValue(value));
  }
};
template <>
struct Value<bool> : PlainValue<bool> {};
template <>
struct Value<int> : PlainValue<int> {};

// The page crosses as a plain int, so the root declares an int property and needs no knowledge of
// the C++ enum.
template <>
struct Value<QuickAccessPage> {
  static constexpr bool kWritten = true;
  static QMetaType qml_type() { return QMetaType::fromType<int>(); }
  static QuickAccessPage read(const QQmlProperty& p) {
    return static_cast<QuickAccessPage>(p.read().toInt());
  }
  static bool write(const QQmlProperty& p, QuickAccessPage value) {
    return p.write(static_cast<int>(value));
  }
};

template <>
struct Value<std::string> {
  static constexpr bool kWritten = true;
  static QMetaType qml_type() { return QMetaType::fromType<QString>(); }
  static std::string read(const QQmlProperty& p) { return p.read().toString().toStdString(); }
  static bool write(const QQmlProperty& p, const std::string& value) {
    return p.write(QString::fromStdString(value));
  }
};

// Qt 6.4's QQmlProperty misreads value-type lists, so lists go through the meta-property. The
// root binds none of them.
template <>
struct Value<StringList> {
  static constexpr bool kWritten = true;
  static QMetaType qml_type() { return QMetaType::fromType<QStringList>(); }
  // The result is a copy: changing it leaves the root as it was until the whole list is written
  // back.
  static StringList read(const QQmlProperty& p) {
    StringList out;
    for (const QString& s : p.property().read(p.object()).toStringList())
      out.push_back(s.toStdString());
    return out;
  }
  static bool write(const QQmlProperty& p, const StringList& value) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& s : value) list.append(QString::fromStdString(s));
    return p.property().write(p.object(), list);
  }
};

template <>
struct Value<IntList> {
  static constexpr bool kWritten = true;
  static QMetaType qml_type() { return QMetaType::fromType<QList<int>>(); }
  static IntList read(const QQmlProperty& p) {
    const auto list = p.property().read(p.object()).value<QList<int>>();
    return IntList(list.begin(), list.end());
  }
  static bool write(const QQmlProperty& p, const IntList& value) {
    return p.property().write(p.object(),
                              QVariant::fromValue(QList<int>(value.begin(), value.end())));
  }
};

// The root's model is the one store of the rows: it is written into, never replaced, so the
// property may be read-only.
template <>
struct Value<DisplayOverrideRows> {
  static constexpr bool kWritten = false;
  static QMetaType qml_type() { return QMetaType::fromType<DisplayOverrideRowModel*>(); }
  // The root must have a model assigned, since the reference is made from the stored pointer. It
  // stays valid only as long as the root keeps that model.
  static DisplayOverrideRowModel& model(const QQmlProperty& p) {
    return *p.read().value<DisplayOverrideRowModel*>();
  }
  static DisplayOverrideRows read(const QQmlProperty& p) { return model(p).rows(); }
  // The model takes the rows itself and the property is not touched, so there is no refused write
  // to report.
  static bool write(const QQmlProperty& p, const DisplayOverrideRows& value) {
    model(p).replace_rows(value);
    return true;
  }
};

// Names an argument type as Qt spells it in a normalised signature. A callback with a new argument
// type needs a specialisation here, and a new argument shape needs a relay and a RelayFor entry.
template <class T>
const char* qt_type_name();
template <>
const char* qt_type_name<std::string>() {
  return "QString";
}
template <>
const char* qt_type_name<int>() {
  return "int";
}
template <>
const char* qt_type_name<bool>() {
  return "bool";
}

template <class Signature>
struct Callback;

// The handler is held by a shared pointer so that one replaced while it runs stays alive until
// it returns.
template <class... Args>
struct Callback<void(Args...)> {
  using Handler = std::function<void(Args...)>;
  std::shared_ptr<const Handler> handler;

  // An empty function is stored as null, which invoke tests; calling an empty std::function would
  // throw instead.
  void install(Handler h) { handler = h ? std::make_shared<const Handler>(std::move(h)) : nullptr; }
  void invoke(Args... args) const {
    // This copy is the second owner that keeps the function alive if the handler installs another
    // one or the window is released during the call.
    const auto running = handler;
    if (running) (*running)(std::move(args)...);
  }
  // Builds the exact text that Qt's signal and slot lookups compare, without spaces or const
  // references: void(int, std::string) with the name "relay" gives "relay(int,QString)", and no
  // arguments give "relay()".
  static std::string signature(const char* name) {
    const std::array<const char*, sizeof...(Args)> types{qt_type_name<Args>()...};
    std::string s = std::string(name) + "(";
    for (std::size_t i = 0; i < types.size(); ++i) s += (i ? "," : "") + std::string(types[i]);
    return s + ")";
  }
};

// Each property's position in the contract list is its id. With three entries the ids would be 0,
// 1 and 2, and count would be 3, the size of the arrays indexed by them.
enum class PropertyId : std::size_t {
#define VORN_QUICK_ACCESS_ID(name, cpp_type, initial) name,
  VORN_QUICK_ACCESS_PROPERTIES(VORN_QUICK_ACCESS_ID)
#undef VORN_QUICK_ACCESS_ID
      count
};

struct PropertyContract {
  const char* name;
  QMetaType type;
  bool written;
};

// Entry i describes the property whose PropertyId is i, because both expand the same list in the
// same order. The cached properties rely on that match.
const std::array<PropertyContract, static_cast<std::size_t>(PropertyId::count)>& properties() {
  static const std::array<PropertyContract, static_cast<std::size_t>(PropertyId::count)> table{{
#define VORN_QUICK_ACCESS_ENTRY(name, cpp_type, initial) \
  {#name, Value<cpp_type>::qml_type(), Value<cpp_type>::kWritten},
      VORN_QUICK_ACCESS_PROPERTIES(VORN_QUICK_ACCESS_ENTRY)
#undef VORN_QUICK_ACCESS_ENTRY
  }};
  return table;
}

// The root's own declaration of a method, for naming it when its signature is not the expected
// one.
std::optional<QMetaMethod> method_named(const QMetaObject& meta, const char* name) {
  // Starting at methodOffset skips inherited methods, so a QQuickWindow method that happens to
  // share the name is not taken for the root's own.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod m = meta.method(i);
    if (m.name() == name) return m;
  }
  return std::nullopt;
}

}  // namespace

// Everything behind one window. Relays keep pointers into it, so it must stay at one address:
// moving a window moves only the pointer to it.
struct QuickAccessWindow::State {
  struct Callbacks {
#define VORN_QUICK_ACCESS_CALLBACK(name, ...) Callback<__VA_ARGS__> name;
    VORN_QUICK_ACCESS_CALLBACKS(VORN_QUICK_ACCESS_CALLBACK)
#undef VORN_QUICK_ACCESS_CALLBACK
  };

  // Taken when new_window builds the state, so the creating thread is the one on which handles
  // upgrade.
  std::thread::id thread = std::this_thread::get_id();
  // The owning QuickAccessWindow's address, which handles upgrade to; reset when it lets go.
  std::shared_ptr<QuickAccessWindow*> owner;
  // Handlers running now, nested ones included: while any runs, the root is emitting.
  int running = 0;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> root;
  // Parent of the relays, so they go with the state.
  std::unique_ptr<QObject> relay_parent = std::make_unique<QObject>();
  // Not owned: the instance comes from the engine and must not be used after it.
  quick_access_qml::ColorScheme* scheme = nullptr;
  std::unique_ptr<PlatformSchemeWatch> scheme_watch;
  // Filled once by new_window after the contract check and indexed by PropertyId; at() gives an
  // unusable property before that.
  std::array<QQmlProperty, static_cast<std::size_t>(PropertyId::count)> property;
  Callbacks callbacks;

  ~State() {
    // The watch writes into the scheme obtained from the engine, so it has to stop before the
    // engine goes.
    scheme_watch.reset();
    root.reset();  // before the engine it was created in
  }

  const QQmlProperty& at(PropertyId id) const { return property[static_cast<std::size_t>(id)]; }

  std::expected<void, QuickAccessError> check_contract();
  template <class Signature>
  void connect(const char* name, Callback<Signature>& callback);
};

// Collects every mismatch before failing, so one start shows them all, joined as in "property a is
// missing; property b is int, expected bool". A property yields at most one fault: missing is
// tested first, then the type, then whether it can be written.
std::expected<void, QuickAccessError> QuickAccessWindow::State::check_contract() {
  const QMetaObject& meta = *root->metaObject();
  std::string faults;
  const auto fault = [&](const std::string& text) {
    faults += faults.empty() ? "" : "; ";
    faults += text;
  };
  for (const auto& p : properties()) {
    const int index = meta.indexOfProperty(p.name);
    if (index < 0) {
      fault(std::string("property ") + p.name + " is missing");
    } else if (const QMetaType declared = meta.property(index).metaType(); declared != p.type) {
      fault(std::string("property ") + p.name + " is " + declared.name() + ", expected " +
            p.type.name());
    } else if (p.written && !meta.property(index).isWritable()) {
      fault(std::string("property ") + p.name + " is read-only");
    }
  }
  // Looks for the full signature first. Only when that fails is the name searched, to tell a
  // signal with other arguments, reported with both signatures, from one that is absent. A plain
  // method of that name counts as missing.
  const auto check_signal = [&](const char* name, const std::string& expected) {
    if (meta.indexOfSignal(expected.c_str()) >= 0) return;
    const auto found = method_named(meta, name);
    if (!found || found->methodType() != QMetaMethod::Signal)
      fault(std::string("callback ") + name + " is missing");
    else
      fault(std::string("callback ") + found->methodSignature().toStdString() + ", expected " +
            expected);
  };
#define VORN_QUICK_ACCESS_CHECK(name, ...) \
  check_signal(#name, Callback<__VA_ARGS__>::signature(#name));
  VORN_QUICK_ACCESS_CALLBACKS(VORN_QUICK_ACCESS_CHECK)
#undef VORN_QUICK_ACCESS_CHECK
  if (!faults.empty())
    return std::unexpected(
        QuickAccessError{"the quick-access window does not match its contract: " + faults});
  return {};
}

// Joins one root signal to its callback slot in this state. The signature must have passed
// check_contract, because the index found here is used without a further test.
template <class Signature>
void QuickAccessWindow::State::connect(const char* name, Callback<Signature>& callback) {
  using Relay = typename internal::RelayFor<Signature>::type;
  auto* relay = new Relay;
  relay->setParent(relay_parent.get());
  // The relay refers to the callback slot, not to the handler in it, so a handler installed or
  // replaced later is reached without connecting again.
  relay->target = [this, &callback](auto... args) {
    // A count rather than a flag, because a handler may set off another signal: it goes 1, 2, 1,
    // 0, and release must not delete the state until it is back at 0. The decrement still finds a
    // live state after a release, since deletion is then deferred.
    ++running;
    callback.invoke(std::move(args)...);
    --running;
  };
  const QMetaObject& meta = *root->metaObject();
  const QMetaMethod signal =
      meta.method(meta.indexOfSignal(Callback<Signature>::signature(name).c_str()));
  const QMetaObject& relay_meta = *relay->metaObject();
  const QMetaMethod slot =
      relay_meta.method(relay_meta.indexOfSlot(Callback<Signature>::signature("relay").c_str()));
  // A direct connection runs the handler before the emission returns, which is what makes the
  // running count tell whether the root is emitting.
  QObject::connect(root.get(), signal, relay, slot, Qt::DirectConnection);
}

std::expected<QuickAccessWindow, QuickAccessError> QuickAccessWindow::new_window(
    std::string_view root_url) {
  if (!QGuiApplication::instance())
    return std::unexpected(QuickAccessError{"the quick-access window needs a QGuiApplication"});
  if (auto prepared = quick_access_qml::prepare_runtime(); !prepared)
    return std::unexpected(QuickAccessError{prepared.error()});

  auto state = std::make_unique<State>();
  state->engine = std::make_unique<QQmlEngine>();
  // The engine has to be prepared before the component loads the root.
  quick_access_qml::prepare_engine(*state->engine);
  const QUrl url(QString::fromUtf8(root_url.data(), static_cast<qsizetype>(root_url.size())));
  QQmlComponent component(state->engine.get(), url);
  // Declared after the state, so on an early return the object and the component are destroyed
  // before the engine they use.
  std::unique_ptr<QObject> object(component.create());
  if (!object) {
    std::string errors;
    for (const auto& e : component.errors())
      errors += (errors.empty() ? "" : "; ") + e.toString().toStdString();
    return std::unexpected(QuickAccessError{"could not load the quick-access window: " + errors});
  }
  // A failed cast leaves root null and the object still owned by its first pointer, which deletes
  // it on return. After a successful cast both own it until the release below, so nothing may
  // return in between.
  state->root.reset(qobject_cast<QQuickWindow*>(object.get()));
  if (!state->root)
    return std::unexpected(QuickAccessError{"the quick-access root " +
                                            url.toString().toStdString() + " is not a window"});
  object.release();

  if (auto checked = state->check_contract(); !checked) return std::unexpected(checked.error());
  // The distance from the table's start is the index: the third entry gives 2, the value of the
  // third PropertyId.
  for (const auto& p : properties()) {
    state->property[static_cast<std::size_t>(&p - properties().data())] =
        QQmlProperty(state->root.get(), QString::fromLatin1(p.name));
  }
#define VORN_QUICK_ACCESS_CONNECT(name, ...) state->connect(#name, state->callbacks.name);
  VORN_QUICK_ACCESS_CALLBACKS(VORN_QUICK_ACCESS_CONNECT)
#undef VORN_QUICK_ACCESS_CONNECT

  const int scheme_type = qmlTypeId("Vorn.QuickAccess", 1, 0, "ColorScheme");
  state->scheme = state->engine->singletonInstance<quick_access_qml::ColorScheme*>(scheme_type);
  // Writes the current scheme before it returns, so the scheme is set before the native window is
  // created.
  state->scheme_watch = watch_platform_scheme(*state->scheme);

  // Creates the platform window without showing it; a null handle afterwards is how failure is
  // seen.
  state->root->create();
  if (!state->root->handle())
    return std::unexpected(
        QuickAccessError{"could not create the native window of the quick-access window"});
  return QuickAccessWindow(std::move(state));
}

namespace {

// Holds a window released inside a handler until the event loop deletes it, after the emission
// and the QML code around it have returned.
class DeferredRelease : public QObject {
 public:
  explicit DeferredRelease(std::unique_ptr<QuickAccessWindow::State> state)
      : state_(std::move(state)) {}

 private:
  std::unique_ptr<QuickAccessWindow::State> state_;
};

// The start-up check makes every written property writable and of the written type, so a
// dropped write means the root changed under the facade: say so rather than lose it silently.
void report_dropped_write(const char* name) {
  qCritical("the quick-access window did not take the write of property %s", name);
}

}  // namespace

// Handles watch this small shared cell, not the window itself. The cell holds the window's current
// address, and dropping the cell is what ends the handles.
QuickAccessWindow::QuickAccessWindow(std::unique_ptr<State> state) : state_(std::move(state)) {
  state_->owner = std::make_shared<QuickAccessWindow*>(this);
}

QuickAccessWindow::QuickAccessWindow(QuickAccessWindow&& other) noexcept
    : state_(std::move(other.state_)) {
  // Handles given out before the move now upgrade to the new object. The moved-from window has no
  // state, so its destructor does nothing.
  if (state_) *state_->owner = this;
}

QuickAccessWindow& QuickAccessWindow::operator=(QuickAccessWindow&& other) noexcept {
  if (this != &other) {
    // The old window must be let go through release rather than by overwriting state_, since the
    // assignment may happen inside one of its handlers. The self-test above keeps a window from
    // releasing itself.
    release();
    state_ = std::move(other.state_);
    if (state_) *state_->owner = this;
  }
  return *this;
}

QuickAccessWindow::~QuickAccessWindow() { release(); }

// Lets the window go, at once or, while a handler runs, through the event loop. Calling it without
// a state is harmless, as after a move.
void QuickAccessWindow::release() {
  if (!state_) return;
  // First, so that code run during the teardown can no longer reach this object through a handle.
  state_->owner.reset();
  if (state_->running == 0) {
    state_.reset();
    return;
  }
  state_->root->hide();
  // Later emissions find no handler. The one running now is kept alive by the copy held in invoke,
  // and the state moves to an object that the event loop deletes.
  state_->callbacks = {};
  (new DeferredRelease(std::move(state_)))->deleteLater();
}

// Defines the getter and setter for each contract property, matching the declarations the header
// makes from the same list. They need a window that has not been moved from.
#define VORN_QUICK_ACCESS_ACCESSORS(name, cpp_type, initial)                                       \
  cpp_type QuickAccessWindow::get_##name() const {                                                 \
    return Value<cpp_type>::read(state_->at(PropertyId::name));                                    \
  }                                                                                                \
  void QuickAccessWindow::set_##name(const cpp_type& value) {                                      \
    if (!Value<cpp_type>::write(state_->at(PropertyId::name), value)) report_dropped_write(#name); \
  }
VORN_QUICK_ACCESS_PROPERTIES(VORN_QUICK_ACCESS_ACCESSORS)
#undef VORN_QUICK_ACCESS_ACCESSORS

bool QuickAccessWindow::set_display_override_row(std::size_t row,
                                                 const DisplayOverrideRowData& data) {
  // Goes straight to the model, so the other rows are not replaced as they are by the setter for
  // the whole list.
  return Value<DisplayOverrideRows>::model(state_->at(PropertyId::display_override_rows))
      .write_row(row, data);
}

#define VORN_QUICK_ACCESS_HANDLER(name, ...)                              \
  void QuickAccessWindow::on_##name(std::function<__VA_ARGS__> handler) { \
    state_->callbacks.name.install(std::move(handler));                   \
  }
VORN_QUICK_ACCESS_CALLBACKS(VORN_QUICK_ACCESS_HANDLER)
#undef VORN_QUICK_ACCESS_HANDLER

void QuickAccessWindow::invoke_start_mapping() {
  // Looked up by name at run time and run directly, so it has finished when this returns.
  QMetaObject::invokeMethod(state_->root.get(), "start_mapping", Qt::DirectConnection);
}

QQuickWindow& QuickAccessWindow::window() const { return *state_->root; }

quick_access_qml::ColorScheme& QuickAccessWindow::color_scheme() const { return *state_->scheme; }

QuickAccessWindowHandle QuickAccessWindow::handle() const {
  // A moved-from window gives a handle that never upgrades.
  if (!state_) return QuickAccessWindowHandle({}, std::this_thread::get_id());
  return QuickAccessWindowHandle(state_->owner, state_->thread);
}

QuickAccessWindow* QuickAccessWindowHandle::upgrade() const {
  // Tested before the cell is read, because the UI thread may change the address in it during a
  // move.
  if (std::this_thread::get_id() != thread_) return nullptr;
  // The lock lasts only for this call and holds the cell, not the window, so the returned pointer
  // keeps nothing alive.
  const auto owner = owner_.lock();
  return owner ? *owner : nullptr;
}

}  // namespace vorn::quick_access

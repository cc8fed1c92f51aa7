#include "desktop/sim/practice_screen/practice_screen.h"

#include <X11/XKBlib.h>
#include <tk.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "core/errors.h"
#include "desktop/macos/mac_desktop.h"
#include "desktop/macos/mac_system.h"
#include "tk/interp.h"
#include "tk/obj.h"

namespace corv::desktop::sim {

namespace {

// Left mouse button, as the simulated system numbers it.
constexpr int kLeftButton = 0;
// How far apart two presses may land and still pair into a double-click.
constexpr double kPairDistance = 4.0;
// A screen this large would be a world gone wrong, not one to show.
constexpr int kMaxSide = 8192;
// A keymap read this recently still answers: a person's key stays down far
// longer, and a shortcut poll asks for several keys at once.
constexpr auto kKeymapFresh = std::chrono::milliseconds(2);

int number_of(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

int next_serial() {
  static int serial = 0;
  return ++serial;
}

// The characters of UTF-8 text as UTF-16 units, when every one of them
// types something; nothing for control characters or malformed text.
std::u16string typed_units(std::string_view utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = lead;
    if (lead >= 0xf0 && lead < 0xf8) {
      extra = 3;
      cp = lead & 0x07;
    } else if (lead >= 0xe0) {
      extra = 2;
      cp = lead & 0x0f;
    } else if (lead >= 0xc0) {
      extra = 1;
      cp = lead & 0x1f;
    } else if (lead >= 0x80) {
      return {};
    }
    if (lead >= 0xf8 || utf8.size() - i <= static_cast<std::size_t>(extra)) return {};
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xc0) != 0x80) return {};
      cp = (cp << 6) | (next & 0x3f);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp < 0x20 || cp == 0x7f || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) return {};
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xd800 + (cp >> 10));
      out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

int side(double far_edge) {
  if (!(far_edge > 1)) return 1;
  return std::min(kMaxSide, static_cast<int>(std::ceil(far_edge)));
}

// Whether a window shows on the screen as a whole: a top-level window that
// is on screen and not fully transparent.
bool shown(const Window& w) { return !(w.parent || !w.on_screen() || w.alpha <= 0); }

}  // namespace

std::optional<SimKey> sim_key(std::string_view keysym) {
  // Modifiers by side, as the macOS key codes tell them apart, and Return,
  // which the game takes as OK.
  struct Named {
    std::string_view name;
    SimKey key;
  };
  static constexpr Named kNamed[] = {
      {"Shift_L", {16, 56}},
      {"Shift_R", {16, 60}},
      {"Control_L", {17, 59}},
      {"Control_R", {17, 62}},
      {"Alt_L", {18, 58}},
      {"Alt_R", {18, 61}},
      {"Meta_L", {18, 58}},
      {"Meta_R", {18, 61}},
      {"Return", {13, macos::kMacReturn}},
      {"KP_Enter", {13, macos::kMacReturn}},
  };
  for (const Named& n : kNamed) {
    if (n.name == keysym) return n.key;
  }
  int vk = 0;
  if (keysym == "Escape") {
    vk = 27;
  } else if (keysym == "space") {
    vk = 32;
  } else if (keysym.size() == 1 && std::isalnum(static_cast<unsigned char>(keysym[0]))) {
    vk = std::toupper(static_cast<unsigned char>(keysym[0]));
  } else if (keysym.size() >= 2 && keysym.size() <= 3 && keysym[0] == 'F') {
    const std::string digits(keysym.substr(1));
    const int n = std::atoi(digits.c_str());
    if (n >= 1 && n <= 12 && std::to_string(n) == digits) vk = 111 + n;
  }
  for (auto [code, mac] : macos::KEYS) {
    if (code == vk) return SimKey{vk, mac};
  }
  return std::nullopt;
}

Point place_beside(const ScreenBox& main, Extent size, Extent screen) {
  const int lowest = std::max(0, screen.height - size.height);
  const int level = std::clamp(main.y, 0, lowest);
  const int right = main.x + main.width + kBesideGap;
  if (right + size.width <= screen.width) return {right, level};
  const int left = main.x - kBesideGap - size.width;
  if (left >= 0) return {left, level};
  // Rows of `main` a window at `top` covers; over the window's possible
  // tops this rises, levels and falls, so one of the two ends covers least.
  const auto covered = [&](int top) {
    return std::max(0, std::min(top + size.height, main.y + main.height) - std::max(top, main.y));
  };
  const int x = std::max(0, screen.width - size.width);
  return {x, covered(0) < covered(lowest) ? 0 : lowest};
}

double fit_scale(Extent content, Extent chrome, Extent screen) {
  if (content.width <= 0 || content.height <= 0) return 1;
  const double across = static_cast<double>(screen.width - chrome.width) / content.width;
  const double down = static_cast<double>(screen.height - chrome.height) / content.height;
  return std::clamp(std::min(across, down), kSmallestScale, 1.0);
}

PracticeScreen::PracticeScreen(const tk::Interp& interp, World& world, PracticeOptions options)
    : tk_(interp), interp_(interp.raw()), world_(&world), options_(std::move(options)) {
  if (!tk_.has_tk() || Tk_MainWindow(interp_) == nullptr) {
    throw TkError("The practice screen needs Tk.");
  }
  serial_ = std::to_string(next_serial());
  top_ = ".corv_practice_screen_" + serial_;
  label_ = top_ + ".screen";
  photo_ = "corv_practice_image_" + serial_;
  handler_ = tk_.handler([this](const tk::Args& words) {
    handle(words);
    return tk::Flow::proceed;
  });
  try {
    eval({"toplevel", top_, "-background", "black", "-takefocus", "1"});
    open_ = true;
    if (!options_.beside.empty()) {
      // Shown once it knows where the other window is.
      eval({"wm", "withdraw", top_});
      placed_ = false;
    }
    eval({"wm", "title", top_, std::string(kPracticeScreenTitle)});
    eval({"wm", "resizable", top_, "0", "0"});
    eval({"image", "create", "photo", photo_, "-width", "1", "-height", "1"});
    eval({"label", label_, "-image", photo_, "-borderwidth", "0", "-highlightthickness", "0", "-padx", "0", "-pady",
          "0", "-background", "black", "-cursor", "crosshair"});
    eval({"pack", label_, "-anchor", "nw"});
    build_strip();
    // Only this file's own words go into the scripts; Tk substitutes the
    // event's fields as list elements.
    eval({"bind", label_, "<Motion>", script({"motion", "%x", "%y"})});
    eval({"bind", label_, "<ButtonPress-1>", script({"press", "%x", "%y", "%t"})});
    eval({"bind", label_, "<ButtonRelease-1>", script({"release", "%x", "%y", "%t"})});
    eval({"bind", top_, "<KeyPress>", script({"key_down", "%K", "%A", "%t"})});
    eval({"bind", top_, "<KeyRelease>", script({"key_up", "%K", "%t"})});
    eval({"bind", top_, "<FocusOut>", script({"focus_out", "%W", "%d"})});
    eval({"bind", top_, "<Destroy>", script({"destroyed", "%W"})});
    refresh();
    timer_ = Tcl_CreateTimerHandler(kRefreshMs, on_timer, this);
  } catch (...) {
    teardown();
    throw;
  }
}

PracticeScreen::~PracticeScreen() { teardown(); }

void PracticeScreen::teardown() {
  stop_timer();
  if (idle_queued_) Tcl_CancelIdleCall(on_idle, this);
  idle_queued_ = false;
  // Once the application's main window is gone, Tk has let go of its
  // windows and images; only the command is left to remove.
  const bool tk_alive = Tk_MainWindow(interp_) != nullptr;
  if (open_ && tk_alive) {
    tk_.try_call({"destroy", top_});
  }
  release_all();
  if (tk_alive && Tk_FindPhoto(interp_, photo_.c_str()) != nullptr) {
    tk_.try_call({"image", "delete", photo_});
  }
  for (std::size_t i = 0; i < options_.switches.size(); ++i) {
    const std::string var = "::corv_practice_switch_" + serial_ + "_" + std::to_string(i);
    Tcl_UnsetVar2(interp_, var.c_str(), nullptr, TCL_GLOBAL_ONLY);
  }
  Tcl_ResetResult(interp_);
  tk_.forget(handler_.id);
}

void PracticeScreen::build_strip() {
  if (options_.switches.empty() && options_.buttons.empty()) return;
  const std::string strip = top_ + ".strip";
  eval({"ttk::frame", strip, "-padding", "6"});
  eval({"pack", strip, "-anchor", "nw", "-fill", "x"});
  // The texts are words of their own; the scripts hold only this file's
  // words and an index.
  for (std::size_t i = 0; i < options_.switches.size(); ++i) {
    const PracticeSwitch& s = options_.switches[i];
    const std::string var = "::corv_practice_switch_" + serial_ + "_" + std::to_string(i);
    Tcl_SetVar2(interp_, var.c_str(), nullptr, s.on ? "1" : "0", TCL_GLOBAL_ONLY);
    const std::string w = strip + ".switch" + std::to_string(i);
    eval({"ttk::checkbutton", w, "-text", s.text, "-variable", var, "-command", script({"switch", std::to_string(i)})});
    eval({"pack", w, "-side", "left", "-padx", "6"});
  }
  for (std::size_t i = 0; i < options_.buttons.size(); ++i) {
    const std::string w = strip + ".button" + std::to_string(i);
    eval({"ttk::button", w, "-text", options_.buttons[i].text, "-command", script({"button", std::to_string(i)})});
    eval({"pack", w, "-side", "left", "-padx", "6"});
  }
}

void PracticeScreen::flip(std::size_t index) {
  if (index >= options_.switches.size()) return;
  const std::string var = "::corv_practice_switch_" + serial_ + "_" + std::to_string(index);
  const char* value = Tcl_GetVar2(interp_, var.c_str(), nullptr, TCL_GLOBAL_ONLY);
  const bool on = value != nullptr && std::string_view(value) == "1";
  options_.switches[index].on = on;
  if (options_.switches[index].set) options_.switches[index].set(on);
}

std::optional<PracticeScreen::Framed> PracticeScreen::framed(const std::string& window) const {
  const Tk_Window main = Tk_MainWindow(interp_);
  if (main == nullptr) return std::nullopt;
  Display* display = Tk_Display(main);
  const auto id = [&](std::initializer_list<tk::Obj> words) -> ::Window {
    try {
      return static_cast<::Window>(std::stoul(tk_.call(words), nullptr, 0));
    } catch (const std::exception&) {
      return 0;
    }
  };
  const ::Window inner = id({"winfo", "id", window});
  const ::Window outer = id({"wm", "frame", window});
  if (inner == 0 || outer == 0) return std::nullopt;
  // A window gone meanwhile is an X error, which must not reach Tk's own
  // handler; the answer is then nothing.
  bool failed = false;
  Tk_ErrorHandler guard = Tk_CreateErrorHandler(
      display, -1, -1, -1,
      [](ClientData data, XErrorEvent*) {
        *static_cast<bool*>(data) = true;
        return 0;
      },
      &failed);
  const auto box = [&](::Window w) {
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child = 0;
    if (XGetWindowAttributes(display, w, &a) == 0 ||
        XTranslateCoordinates(display, w, a.root, 0, 0, &x, &y, &child) == 0) {
      failed = true;
    }
    return ScreenBox{x - a.border_width, y - a.border_width, a.width + 2 * a.border_width,
                     a.height + 2 * a.border_width};
  };
  Framed out{box(outer), box(inner)};
  XSync(display, False);
  Tk_DeleteErrorHandler(guard);
  if (failed) return std::nullopt;
  return out;
}

void PracticeScreen::place() {
  if (placed_ || !open_) return;
  const std::string& other = options_.beside;
  const bool shown = eval({"winfo", "exists", other}) == "1" && eval({"winfo", "viewable", other}) == "1";
  if (!shown && ++place_waits_ * kRefreshMs < kBesideWaitMs) return;
  placed_ = true;
  // The other window as the X server has it, frame included: Tk's own idea
  // of where a toplevel is can lag behind the window manager's placing.
  const std::optional<Framed> main = shown ? framed(other) : std::nullopt;
  if (main) {
    // This window gets a frame like the other's.
    const ScreenBox& f = main->frame;
    const ScreenBox& in = main->inside;
    const Extent frame{f.width - in.width, f.height - in.height};
    const Extent screen{number_of(eval({"winfo", "screenwidth", top_})),
                        number_of(eval({"winfo", "screenheight", top_}))};
    eval({"update", "idletasks"});
    const int strip = std::max(0, number_of(eval({"winfo", "reqheight", top_})) - height_);
    const double scale = fit_scale(content(), {frame.width, strip + frame.height}, screen);
    if (scale != scale_) {
      scale_ = scale;
      shown_.clear();
      refresh();
      eval({"update", "idletasks"});
    }
    const Extent size{number_of(eval({"winfo", "reqwidth", top_})) + frame.width,
                      number_of(eval({"winfo", "reqheight", top_})) + frame.height};
    const Point at = place_beside(f, size, screen);
    eval({"wm", "geometry", top_, "+" + std::to_string(at.x) + "+" + std::to_string(at.y)});
  }
  eval({"wm", "deiconify", top_});
}

bool PracticeScreen::host_key_down(int mac) const {
  const Tk_Window main = Tk_MainWindow(interp_);
  if (main == nullptr) return false;
  Display* display = Tk_Display(main);
  const auto now = std::chrono::steady_clock::now();
  if (!keymap_at_ || now - *keymap_at_ > kKeymapFresh) {
    XQueryKeymap(display, keymap_);
    keymap_at_ = now;
  }
  for (int byte = 0; byte < 32; ++byte) {
    auto bits = static_cast<unsigned char>(keymap_[byte]);
    for (int bit = 0; bits != 0; ++bit, bits = static_cast<unsigned char>(bits >> 1)) {
      if ((bits & 1) == 0) continue;
      // The key's own symbol, as its unshifted level names it.
      const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(byte * 8 + bit), 0, 0);
      const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
      if (name == nullptr) continue;
      const std::optional<SimKey> key = sim_key(name);
      if (key && key->mac == mac) return true;
    }
  }
  return false;
}

std::string PracticeScreen::eval(std::initializer_list<tk::Obj> words) { return tk_.call(words); }

std::string PracticeScreen::script(std::initializer_list<std::string_view> words) const {
  return tk_.binding(handler_, words);
}

void PracticeScreen::handle(const std::vector<std::string>& w) {
  const auto number = [&](std::size_t i) {
    if (i >= w.size()) throw std::invalid_argument("missing event field");
    return std::stod(w[i]);
  };
  if (w.empty()) return;
  const std::string& what = w[0];
  if (what == "motion") {
    motion(number(1), number(2));
  } else if (what == "press" || what == "release") {
    button(what == "press", number(1), number(2), static_cast<long long>(number(3)));
  } else if (what == "key_down" && w.size() >= 4) {
    key_down(w[1], w[2], static_cast<long long>(number(3)));
  } else if (what == "key_up" && w.size() >= 3) {
    key_up(w[1], static_cast<long long>(number(2)));
  } else if (what == "focus_out" && w.size() >= 3) {
    // Focus moving inside the window is no loss of it.
    if (w[1] == top_ && w[2] != "NotifyInferior" && w[2] != "NotifyPointer") release_all();
  } else if (what == "destroyed" && w.size() >= 2) {
    if (w[1] == top_) closed();
  } else if (what == "switch" && w.size() >= 2) {
    flip(static_cast<std::size_t>(std::max(0, number_of(w[1]))));
  } else if (what == "button" && w.size() >= 2) {
    const auto index = static_cast<std::size_t>(std::max(0, number_of(w[1])));
    if (index < options_.buttons.size() && options_.buttons[index].press) options_.buttons[index].press();
  }
}

void PracticeScreen::motion(double x, double y) {
  world_->cursor_x = x / scale_;
  world_->cursor_y = y / scale_;
}

void PracticeScreen::button(bool down, double x, double y, long long time_ms) {
  motion(x, y);
  if (down) {
    // Keys typed next belong to the screen the person clicked.
    eval({"focus", top_});
    const bool pairs = last_press_time_ && time_ms - *last_press_time_ >= 0 &&
                       static_cast<double>(time_ms - *last_press_time_) <= world_->double_click_interval * 1000.0 &&
                       std::abs(x - last_press_x_) <= kPairDistance && std::abs(y - last_press_y_) <= kPairDistance;
    press_count_ = pairs ? last_count_ + 1 : 1;
    last_press_time_ = time_ms;
    last_press_x_ = x;
    last_press_y_ = y;
    last_count_ = press_count_;
  }
  Event e;
  e.kind = down ? "mouse_down" : "mouse_up";
  e.code = kLeftButton;
  e.x = world_->cursor_x;
  e.y = world_->cursor_y;
  e.count = press_count_ == 0 ? 1 : press_count_;
  e.flags = modifier_flags();
  world_->log(std::move(e));
}

std::int64_t PracticeScreen::modifier_flags() const {
  std::uint64_t flags = 0;
  for (const auto& [name, key] : held_) {
    if (key.vk == 16) flags |= macos::kCGEventFlagMaskShift;
    if (key.vk == 17) flags |= macos::kCGEventFlagMaskControl;
    if (key.vk == 18) flags |= macos::kCGEventFlagMaskAlternate;
  }
  return static_cast<std::int64_t>(flags);
}

void PracticeScreen::key_down(const std::string& keysym, const std::string& text, long long time_ms) {
  // X repeats a held key as a release and a press of the same moment; the
  // release is still pending then, and the key simply stays down. A press
  // at a later moment is the key pressed again, after its release, however
  // busy the program was in between.
  const auto pending = pending_release_.find(keysym);
  if (pending != pending_release_.end()) {
    const bool repeat = pending->second == time_ms;
    pending_release_.erase(pending);
    if (repeat) return;
    release(keysym);
  }
  if (held_.count(keysym) > 0) return;
  const bool chord = std::any_of(held_.begin(), held_.end(),
                                 [](const auto& entry) { return entry.second.vk == 17 || entry.second.vk == 18; });
  std::u16string typed = chord ? std::u16string() : typed_units(text);
  const std::optional<SimKey> key = sim_key(keysym);
  if (!key) {
    // A key the simulated keyboard does not hold still types its character.
    if (!typed.empty()) {
      post_key(true, macos::kMacTypingKey, typed);
      post_key(false, macos::kMacTypingKey, typed);
    }
    return;
  }
  if (key->vk == 13) typed.clear();
  const std::int64_t flags = modifier_flags();
  held_[keysym] = *key;
  world_->vk_down.insert(key->vk);
  world_->mac_down.insert(key->mac);
  Event e;
  e.kind = "key_down";
  e.code = key->mac;
  e.text = std::move(typed);
  e.flags = flags;
  world_->log(std::move(e));
}

void PracticeScreen::key_up(const std::string& keysym, long long time_ms) {
  if (held_.count(keysym) == 0) return;
  pending_release_[keysym] = time_ms;
  if (!idle_queued_) {
    idle_queued_ = true;
    Tcl_DoWhenIdle(on_idle, this);
  }
}

void PracticeScreen::on_idle(ClientData data) {
  auto* self = static_cast<PracticeScreen*>(data);
  self->idle_queued_ = false;
  try {
    self->release_pending();
  } catch (...) {
    // A reaction of the world failed; the keys are up all the same.
  }
}

void PracticeScreen::release_pending() {
  const std::map<std::string, long long> keys = std::exchange(pending_release_, {});
  for (const auto& pending : keys) release(pending.first);
}

void PracticeScreen::release_all() {
  pending_release_.clear();
  std::vector<std::string> keys;
  for (const auto& [name, key] : held_) keys.push_back(name);
  for (const std::string& keysym : keys) release(keysym);
}

void PracticeScreen::release(const std::string& keysym) {
  auto found = held_.find(keysym);
  if (found == held_.end()) return;
  const SimKey key = found->second;
  held_.erase(found);
  const bool other_side =
      std::any_of(held_.begin(), held_.end(), [&](const auto& entry) { return entry.second.vk == key.vk; });
  const bool same_code =
      std::any_of(held_.begin(), held_.end(), [&](const auto& entry) { return entry.second.mac == key.mac; });
  if (!other_side) world_->vk_down.erase(key.vk);
  if (!same_code) world_->mac_down.erase(key.mac);
  post_key(false, key.mac, {});
}

void PracticeScreen::post_key(bool down, int mac, std::u16string text) {
  Event e;
  e.kind = down ? "key_down" : "key_up";
  e.code = mac;
  e.text = std::move(text);
  e.flags = modifier_flags();
  world_->log(std::move(e));
}

void PracticeScreen::closed() {
  open_ = false;
  stop_timer();
  release_all();
}

void PracticeScreen::stop_timer() {
  if (timer_ != nullptr) Tcl_DeleteTimerHandler(timer_);
  timer_ = nullptr;
}

void PracticeScreen::on_timer(ClientData data) {
  auto* self = static_cast<PracticeScreen*>(data);
  self->timer_ = nullptr;
  try {
    if (self->options_.on_timer) self->options_.on_timer();
    self->place();
    self->refresh();
  } catch (const std::exception& error) {
    Tcl_AddErrorInfo(self->interp_, error.what());
    Tcl_BackgroundException(self->interp_, TCL_ERROR);
  }
  if (self->open_) self->timer_ = Tcl_CreateTimerHandler(kRefreshMs, on_timer, self);
}

std::vector<std::int64_t> PracticeScreen::fingerprint() const {
  const auto bits = [](double v) { return std::bit_cast<std::int64_t>(v); };
  std::vector<std::int64_t> out{world_->background.r, world_->background.g, world_->background.b};
  for (const Window& w : world_->windows) {
    if (!shown(w)) continue;
    out.insert(out.end(), {w.id, bits(w.x), bits(w.y), bits(w.width), bits(w.height), w.fill.r, w.fill.g, w.fill.b,
                           static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(w.image.data())), w.image.width,
                           w.image.height});
  }
  return out;
}

bool PracticeScreen::refresh() {
  if (!open_) return false;
  std::vector<std::int64_t> now = fingerprint();
  if (now == shown_) return false;
  draw();
  shown_ = std::move(now);
  return true;
}

Extent PracticeScreen::content() const {
  double right = 1, bottom = 1;
  for (const Window& w : world_->windows) {
    if (!shown(w)) continue;
    right = std::max(right, w.x + w.width);
    bottom = std::max(bottom, w.y + w.height);
  }
  return {side(right), side(bottom)};
}

void PracticeScreen::draw() {
  held_buffers_.clear();
  for (const Window& w : world_->windows) {
    if (!shown(w)) continue;
    if (auto buffer = w.image.share()) held_buffers_.push_back(std::move(buffer));
  }
  const Extent whole = content();
  // Shown smaller, every pixel of the view samples the middle of its own
  // share of the simulated screen.
  const auto scaled = [&](int extent) { return std::max(1, static_cast<int>(std::floor(extent * scale_))); };
  const int width = scaled(whole.width), height = scaled(whole.height);
  if (width != width_ || height != height_) {
    eval({photo_, "configure", "-width", std::to_string(width), "-height", std::to_string(height)});
    width_ = width;
    height_ = height;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  pixels_.resize(row * static_cast<std::size_t>(height));
  std::vector<double> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] = (x + 0.5) / scale_;
  ScreenRows rows(*world_, std::move(columns));
  for (int y = 0; y < height; ++y) rows.bgra((y + 0.5) / scale_, pixels_.data() + static_cast<std::size_t>(y) * row);

  Tk_PhotoHandle photo = Tk_FindPhoto(interp_, photo_.c_str());
  if (photo == nullptr) throw TkError("The practice screen's image is gone.");
  Tk_PhotoImageBlock block{};
  block.pixelPtr = pixels_.data();
  block.width = width;
  block.height = height;
  block.pitch = static_cast<int>(row);
  block.pixelSize = 4;
  // Red, green, blue, alpha within each pixel the screen holds blue first.
  block.offset[0] = 2;
  block.offset[1] = 1;
  block.offset[2] = 0;
  block.offset[3] = 3;
  if (Tk_PhotoPutBlock(interp_, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw TkError(Tcl_GetStringResult(interp_));
  }
}

}  // namespace corv::desktop::sim

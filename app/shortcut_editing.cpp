#include "app/shortcut_editing.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

#include "app/commands.h"
#include "app/corv_app.h"
#include "core/errors.h"
#include "settings/files.h"
#include "settings/pickup.h"
#include "settings/shortcuts.h"
#include "settings/text.h"

namespace corv::app {

using tk::Obj;

namespace {

// Tk's state bits: ShiftMask and ControlMask everywhere; Alt is Mod1 on X11, Tk's own
// ALT_MASK on Windows and Option (Mod2) on macOS.
constexpr std::uint32_t kShiftMask = 1u << 0;
constexpr std::uint32_t kControlMask = 1u << 2;
constexpr std::uint32_t kMod1Mask = 1u << 3;
constexpr std::uint32_t kMod2Mask = 1u << 4;
constexpr std::uint32_t kWin32AltMask = 1u << 17;

// A modifier pressed alone is no shortcut; the recorder keeps waiting.
constexpr std::string_view kModifierKeysyms[] = {"CONTROL_L", "CONTROL_R", "ALT_L", "ALT_R", "SHIFT_L", "SHIFT_R"};

// Waits this long before asking again for a grab that another application
// holds or that the window cannot take yet.
constexpr int kGrabRetryMs = 100;

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_special_key(std::string_view name) {
  return std::any_of(settings::SPECIAL_KEYS.begin(), settings::SPECIAL_KEYS.end(),
                     [&](const settings::KeyName& key) { return key.name == name; });
}

// Either key set inside the other, equal sets included.
bool nested(const settings::Hotkey& a, const settings::Hotkey& b) {
  const std::set<int> sa(a.keys.begin(), a.keys.end()), sb(b.keys.begin(), b.keys.end());
  return std::includes(sa.begin(), sa.end(), sb.begin(), sb.end()) ||
         std::includes(sb.begin(), sb.end(), sa.begin(), sa.end());
}

// Six significant digits at most, no trailing zeros or point: 6.0 is "6".
std::string general_number(double value) {
  char buffer[32];
  const int n = std::snprintf(buffer, sizeof buffer, "%g", value);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

}  // namespace

// --- the recorder's decisions -----------------------------------------------------------

EventModifiers event_modifiers(std::uint32_t state, std::string_view windowing_system) {
  std::uint32_t alt = kMod1Mask;
  if (windowing_system == "win32") alt = kWin32AltMask;
  if (windowing_system == "aqua") alt = kMod2Mask;
  return {(state & kControlMask) != 0, (state & alt) != 0, (state & kShiftMask) != 0};
}

RecorderVerdict judge_recorded_key(std::string_view keysym, const std::array<bool, 3>& held, EventModifiers event) {
  using Kind = RecorderVerdict::Kind;
  if (keysym == "Escape") return {Kind::cancel, {}};
  const std::string base = upper_ascii(keysym);
  if (std::find(std::begin(kModifierKeysyms), std::end(kModifierKeysyms), base) != std::end(kModifierKeysyms)) {
    return {Kind::wait, {}};
  }
  if (base.size() != 1 && !is_special_key(base)) return {Kind::wait, {}};

  // The shortcuts are polled from the desktop's key state, so that is what
  // the modifiers are read from. When it reports none while the toolkit saw
  // Ctrl or Alt, it cannot see them: the chord would be saved as its bare
  // key and fire whenever that key is typed.
  const bool any_held = held[0] || held[1] || held[2];
  if (!any_held && (event.control || event.alt)) return {Kind::refuse, std::string(kModifiersUnreadable)};
  // Shift alone is the same fault with a worse result: Shift+A saved as A
  // fires on every "a" typed in the game.
  if (event.shift && !held[2]) return {Kind::refuse, std::string(kShiftUnreadable)};

  std::string combination;
  for (std::size_t i = 0; i < settings::MODIFIERS.size(); ++i) {
    if (!held[i]) continue;
    combination += settings::MODIFIERS[i].name;
    combination += '+';
  }
  combination += base;
  try {
    return {Kind::record, settings::parse_hotkey(combination).label};
  } catch (const ValueError&) {
    return {Kind::wait, {}};
  }
}

namespace {

std::vector<tk::StringVar> shortcut_texts(const tk::Interp& root, const settings::ActionHotkeys& hotkeys) {
  std::vector<tk::StringVar> vars;
  for (const settings::Hotkey* hotkey : hotkeys.all()) vars.emplace_back(root, hotkey->label);
  return vars;
}

}  // namespace

ShortcutsPage::ShortcutsPage(const tk::Interp& root, const settings::ActionHotkeys& hotkeys,
                             const settings::Hotkey& loop, const settings::PickupSettings& pickup)
    : shortcut_vars(shortcut_texts(root, hotkeys)),
      loop_shortcut(root, loop.label),
      active_hotkeys(root),
      pickup_warning(root),
      pickup_shortcut(root, pickup.shortcut),
      pickup_rate(root, settings::text_form(Json(pickup.rate))) {}

ShortcutEditing::ShortcutEditing(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path)
    : app_(app),
      pickup_file_(sibling(settings_path, settings::kPickupFileName)),
      hotkeys_(settings::load_action_hotkeys(settings_path)),
      saved_pickup_(settings::read_pickup_settings(pickup_file_)),
      pickup_hotkey_(settings::parse_hotkey(saved_pickup_.shortcut)),
      loop_hotkey_(settings::load_loop_hotkey(settings_path, hotkeys_, pickup_hotkey_)),
      page_(root, hotkeys_, loop_hotkey_, saved_pickup_) {}

void ShortcutEditing::check_saved_pickup() {
  try {
    // Bare function keys, which older files may hold, are refused here.
    settings::pickup_settings(Json(saved_pickup_.shortcut), Json(saved_pickup_.rate), hotkeys_);
  } catch (const ValueError& error) {
    // The entries and the file keep the saved texts; only the shortcut in
    // force goes, until valid pickup settings are saved.
    pickup_hotkey_.reset();
    page_.pickup_warning.set(std::string(kPickupDisabledPrefix) + error.what());
  }
}

// --- the recorder ---------------------------------------------------------------------------

void ShortcutEditing::record_hotkey(int row) {
  if (row < 0 || row > kLoopRow) throw std::logic_error("No shortcut row " + std::to_string(row));
  if (recording_) return;
  // With nothing to stop, the stop's text would report a stop that never was.
  if (app_.session().active() || app_.run().counting_down()) app_.run().stop();
  recording_ = true;
  app_.shortcut_polling().disarm();
  row_ = row;
  if (!app_.window()) return;
  try {
    open_window();
  } catch (...) {
    // A recorder that could not be shown must not keep the shortcuts off.
    finish_recording();
    throw;
  }
}

void ShortcutEditing::open_window() {
  const tk::Interp& root = app_.root();
  if (!key_handler_) {
    key_handler_ = app_.handler([this](const tk::Args& args) {
      if (args.size() == 2 && !window_.empty()) {
        std::uint32_t state = 0;
        try {
          state = static_cast<std::uint32_t>(std::stoul(args[1]));
        } catch (const std::exception&) {
          // No state bits: the desktop's answer alone decides.
        }
        recorder_key(args[0], event_modifiers(state, windowing_system_));
      }
      // No other binding may see a key pressed for recording.
      return tk::Flow::stop;
    });
    close_handler_ = app_.command([this] { finish_recording(); });
    windowing_system_ = root.call({"tk", "windowingsystem"});
  }
  window_ = root.child_path(".");
  root.call({"toplevel", window_});
  root.call({"wm", "title", window_, kRecorderTitle});
  label_ = root.widget("ttk::label", window_, {"-padding", 20, "-text", kRecorderPrompt});
  root.call({"pack", label_});
  root.call({"bind", window_, "<KeyPress>", root.binding(*key_handler_, {"%K", "%s"})});
  root.call({"wm", "protocol", window_, "WM_DELETE_WINDOW", close_handler_->command});
  // Over the middle of the main window, where the person looks, rather than
  // wherever the window manager puts it (over the practice screen, say).
  root.call({"::tk::PlaceWindow", window_, "widget", "."});
  grab();
  root.call({"focus", window_});
}

// On X11 a grab fails while the window cannot be viewed yet (a mouse button
// still held turns the grab global) or while another application holds one.
// The recorder then works without it and asks again until it gets it or
// closes, so it never stays open without being modal for long.
void ShortcutEditing::grab() {
  grab_retry_.reset();
  if (window_.empty()) return;
  if (app_.root().try_call({"grab", "set", window_})) return;
  grab_retry_ = app_.after(kGrabRetryMs, [this] { grab(); });
}

void ShortcutEditing::recorder_key(std::string_view keysym, EventModifiers event) {
  if (!recording_) return;
  std::array<bool, 3> held{};
  for (std::size_t i = 0; i < settings::MODIFIERS.size(); ++i) {
    held[i] = app_.adapter().pressed(settings::MODIFIERS[i].code);
  }
  const RecorderVerdict verdict = judge_recorded_key(keysym, held, event);
  switch (verdict.kind) {
    case RecorderVerdict::Kind::cancel: finish_recording(); return;
    case RecorderVerdict::Kind::wait: return;
    case RecorderVerdict::Kind::refuse:
      if (!label_.empty()) app_.root().call({label_, "configure", "-text", verdict.text});
      return;
    case RecorderVerdict::Kind::record:
      if (row_ == kLoopRow) {
        page_.loop_shortcut.set(verdict.text);
      } else {
        page_.shortcut_vars.at(static_cast<std::size_t>(row_)).set(verdict.text);
      }
      finish_recording();
      return;
  }
}

void ShortcutEditing::finish_recording() {
  recording_ = false;
  app_.shortcut_polling().disarm();
  if (grab_retry_) app_.cancel(grab_retry_);
  const std::string window = std::move(window_);
  window_.clear();
  label_.clear();
  if (!window.empty() && app_.root().try_call({"winfo", "exists", window}) == "1") {
    app_.root().call({"destroy", window});
  }
}

// --- applying shortcuts and pickup settings --------------------------------------------------

void ShortcutEditing::apply_hotkeys() {
  app_.run().stop();
  try {
    const std::string toggle = page_.shortcut_vars.at(0).get();
    const std::string stop = page_.shortcut_vars.at(1).get();
    const std::string reopen = page_.shortcut_vars.at(2).get();
    const std::string pickup_text = page_.pickup_shortcut.get();

    // Every check comes before the write, so a refusal changes nothing.
    const settings::ActionHotkeys entered = settings::action_hotkeys(toggle, stop, reopen);
    settings::pickup_settings(pickup_text, Json(page_.pickup_rate.get()), entered);
    const settings::Hotkey loop =
        settings::loop_hotkey(page_.loop_shortcut.get(), entered, settings::parse_hotkey(pickup_text));
    settings::loop_hotkey(loop.label, std::span<const settings::Hotkey>{}, pickup_hotkey_);
    // The pickup shortcut in force stays in force until its own save, so an
    // action shortcut that overlaps it would make both of them dead keys.
    if (pickup_hotkey_) {
      for (const settings::Hotkey* action : entered.all()) {
        if (nested(*action, *pickup_hotkey_)) throw ValueError(settings::kPickupSeparate);
      }
    }
    const settings::ActionHotkeys saved = settings::save_action_hotkeys(
        app_.settings_path(), toggle, stop, reopen, loop.label, settings::parse_hotkey(pickup_text));

    loop_hotkey_ = loop;
    page_.loop_shortcut.set(loop.label);
    app_.shortcut_polling().forget_loop();
    hotkeys_ = saved;
    app_.session().set_stop_keys(saved.stop.keys);
    const auto all = saved.all();
    for (std::size_t i = 0; i < all.size(); ++i) page_.shortcut_vars.at(i).set(all[i]->label);
    app_.shortcut_polling().disarm();
    refresh_hotkey_label();
    app_.hint().set(kShortcutsSaved);
  } catch (const ValueError& error) {
    app_.hint().set(std::string(kShortcutsUnchanged) + error.what());
  } catch (const OsError& error) {
    app_.hint().set(std::string(kShortcutsUnchanged) + error.what());
  }
}

void ShortcutEditing::save_pickup() {
  app_.run().stop();
  try {
    // Checked against the shortcuts in force, not unsaved entries.
    const std::vector<settings::Hotkey> in_force{hotkeys_.toggle, hotkeys_.stop, hotkeys_.reopen, loop_hotkey_};
    const settings::PickupSettings value =
        settings::pickup_settings(page_.pickup_shortcut.get(), Json(page_.pickup_rate.get()), in_force);
    settings::write_pickup_settings(pickup_file_, value);

    pickup_hotkey_ = settings::parse_hotkey(value.shortcut);
    page_.pickup_warning.set("");
    page_.pickup_shortcut.set(value.shortcut);
    page_.pickup_rate.set(settings::text_form(Json(value.rate)));
    app_.shortcut_polling().disarm();
    app_.shortcut_polling().forget_pickup();
    app_.hint().set(std::string(kPickupSaved) + value.shortcut + std::string(kPickupToggles) +
                    general_number(value.rate) + std::string(kPickupPresses));
  } catch (const ValueError& error) {
    app_.hint().set(std::string(kPickupUnchanged) + error.what());
  } catch (const OsError& error) {
    app_.hint().set(std::string(kPickupUnchanged) + error.what());
  }
}

void ShortcutEditing::refresh_hotkey_label() {
  const settings::ActionHotkeys& hotkeys = hotkeys_;
  std::string text = std::string(kActiveToggle) + hotkeys.toggle.label + std::string(kActiveStop) + hotkeys.stop.label +
                     std::string(kActiveReopen) + hotkeys.reopen.label + std::string(kActiveReopenNote);
  if (!loop_hotkey_.label.empty()) {
    text += std::string(kActiveLoop) + loop_hotkey_.label + std::string(kActiveLoopNote);
  }
  page_.active_hotkeys.set(text);
  // Nothing before the Clicker page has made the button.
  if (!loop_hotkey_.label.empty()) {
    app_.widget_call(app_.clicker_page().loop_start_button, {"configure", "-text", loop_start_text(loop_hotkey_)});
  }
}

}  // namespace corv::app

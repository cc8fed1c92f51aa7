#include "sessions/practice/game.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "recognition/readback.h"

namespace corv::sessions::practice {

namespace {

using desktop::Point;
using desktop::Rgb;

// Window-relative layout of the parts the scene kit does not draw.
constexpr Point kEtcTab{1040, 100};
constexpr Point kCashTab{1120, 100};
constexpr Point kPermit{1040, 170};
constexpr Point kItem{1100, 170};
constexpr Point kShopDialog{480, 220};  // name, popup and close confirmation
// Low in the window: where the practice screen has to overlap the program's
// window, it does so from below, and the store shows under that window.
constexpr Point kOwnerButton{300, 690};
constexpr Point kSaleDialog{760, 330};
constexpr Point kOpenConfirm{470, 150};  // the opening confirmation's panel
// Under the inventory: the Z key and how many times it was pressed.
constexpr Point kPickupKey{1008, 245};
constexpr Point kPickupCount{1045, 245};
// Buttons beside the OK buttons of TO SELL and of the opening confirmation,
// from the centre of OK to the centre of Cancel.
constexpr int kSaleCancelRight = 62;
constexpr int kConfirmCancelRight = 50;
// The opening confirmation's title, OK and Cancel, in the window.
constexpr Point kConfirmHeader{kOpenConfirm.x + 110, kOpenConfirm.y + 30};
constexpr Point kConfirmOk{kOpenConfirm.x + 110, kOpenConfirm.y + 70};
constexpr Point kConfirmCancel{kConfirmOk.x + kConfirmCancelRight, kConfirmOk.y};

constexpr Rgb kInventory{58, 52, 44};
constexpr Rgb kTabIdle{92, 86, 78};
constexpr Rgb kTabSelected{236, 214, 150};
constexpr Rgb kOpenEnabled{120, 60, 160};
constexpr Rgb kOpenDisabled{160, 160, 160};
constexpr Rgb kOpenDisabledText{196, 196, 196};
constexpr Rgb kCancelButton{186, 184, 178};

void stripes(Canvas& c, int left, int top, int width, int height, Rgb a, Rgb b, int every) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) c.set(left + x, top + y, ((x / every) % 2 == 0) ? a : b);
  }
}

// Dark bars that stand for a label's letters.
void label(Canvas& c, Point center, int width, Rgb ink) {
  for (int x = -width / 2; x < width / 2; x += 4) c.fill_rect(center.x + x, center.y - 3, 2, 7, ink);
}

// The game's messages run on past the words the detector knows; the extra
// letters are what makes a sample around the title distinctive, as hover
// captures and auto-detection require.
void message_runs_on(Canvas& c, Point header) {
  for (int dx : {-55, -35, 35, 55}) {
    for (int dy : {-9, -3, 3, 9}) c.fill_rect(header.x + dx - 1, header.y + dy - 1, 3, 3, kTextWhite);
  }
}

bool near(Point a, Point b, int dx, int dy) { return std::abs(a.x - b.x) <= dx && std::abs(a.y - b.y) <= dy; }

bool inside(Point p, const recognition::PanelBox& box) {
  return p.x >= box.left && p.x < box.left + box.width && p.y >= box.top && p.y < box.top + box.height;
}

// The Z key's cap: a light square with the letter on it.
void z_key(Canvas& c, Point center) {
  c.fill_rect(center.x - 8, center.y - 8, 17, 17, kCancelButton);
  constexpr unsigned char kZ[7] = {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F};
  for (int row = 0; row < 7; ++row) {
    for (int bit = 0; bit < 5; ++bit) {
      if (kZ[row] & (0x10 >> bit)) c.set(center.x - 2 + bit, center.y - 3 + row, kInk);
    }
  }
}

// A Cancel button: a plain light button with its label, as wide as the OK
// button beside it.
void cancel_button(Canvas& c, Point center, int width, int height) {
  c.fill_rect(center.x - width / 2, center.y - height / 2, width, height, kCancelButton);
  label(c, center, width / 2, kInk);
}

std::string utf8_of(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) {
    if (u < 0x80) out += static_cast<char>(u);
  }
  return out;
}

}  // namespace

Game::Game(GameOptions options)
    : options_(std::move(options)),
      misses_(options_.permit_misses),
      failures_(options_.failures),
      taken_on_(options_.place_taken > 0),
      buyers_on_(options_.buyers_max > 0),
      random_(options_.seed) {
  desktop::sim::Window w;
  w.id = kWindowId;
  w.pid = kPid;
  w.title = "MapleStory";
  w.x = options_.left;
  w.y = options_.top;
  w.width = options_.width;
  w.height = options_.height;
  world_.add_window(std::move(w));
  world_.bring_to_front(kWindowId);
  world_.double_click_interval = 0.5;
  world_.reactions.push_back([this](desktop::sim::World&, const desktop::sim::Event& e) { react(e); });
  desktop_ = std::make_unique<desktop::macos::MacDesktop>(desktop::macos::make_screen_frame,
                                                          std::make_shared<desktop::sim::MacSim>(world_), clock_.fn());

  // Where the scene kit puts things, measured once on scratch canvases.
  Canvas scratch(options_.width, options_.height);
  shop_ = draw_shop_dialog(scratch, DialogKind::name, kShopDialog.x, kShopDialog.y, 1.0);
  owner_ = draw_owner_store(scratch, kOwnerButton.x, kOwnerButton.y, 1.0);
  Canvas sale_scratch(options_.width, options_.height);
  sale_ = draw_sale_dialog(sale_scratch, kSaleDialog.x, kSaleDialog.y, 1.0);
  render();
}

Point Game::screen(Point p) const { return {p.x + options_.left, p.y + options_.top}; }

sessions::Target Game::target() const {
  return {identity(),
          permit(),
          {options_.left, options_.top, options_.left + options_.width, options_.top + options_.height}};
}

Point Game::permit() const { return screen(kPermit); }
Point Game::etc_tab() const { return screen(kEtcTab); }
Point Game::cash_tab() const { return screen(kCashTab); }
Point Game::item() const { return screen(kItem); }

Point Game::open_store() const {
  // Between the Sold Items label and Close Store, over the button's middle.
  return screen({owner_.button_center.x, (owner_.sold.y + owner_.button.top) / 2});
}

recognition::PanelBox Game::screen_box(const recognition::PanelBox& box) const {
  const Point at = screen({box.left, box.top});
  return {at.x, at.y, box.width, box.height};
}

Point Game::open_confirm_header() const { return screen(kConfirmHeader); }
Point Game::open_confirm_ok() const { return screen(kConfirmOk); }
Point Game::open_confirm_cancel() const { return screen(kConfirmCancel); }

recognition::PanelBox Game::quantity_field() const { return screen_box(sale_.quantity_field); }
recognition::PanelBox Game::price_field() const { return screen_box(sale_.price_field); }
Point Game::sale_cancel_at() const { return {sale_.ok.x + kSaleCancelRight, sale_.ok.y}; }
Point Game::sale_cancel() const { return screen(sale_cancel_at()); }

sessions::OwnerPoints Game::owner_points() const { return {screen(owner_.button_center), screen(owner_.sold)}; }

void Game::show_store(bool open) {
  store_ = true;
  store_open_ = open;
  render();
}

void Game::select_cash(bool cash) {
  cash_ = cash;
  render();
}

void Game::show_overlay(Overlay overlay) {
  overlay_ = overlay;
  render();
}

void Game::remove_item() {
  item_ = false;
  render();
}

void Game::sell_out() { store_closed(); }

double Game::now() const { return options_.clock ? options_.clock() : clock_.now(); }

void Game::store_closed() {
  store_ = false;
  store_open_ = false;
  listed_ = false;
  sale_due_.reset();
  // Someone else takes the place the moment it is free again.
  taken_left_ = !taken_on_ ? 0 : options_.place_taken > 0 ? options_.place_taken : kPracticePlaceTaken;
  render();
}

void Game::schedule_sale() {
  sale_due_.reset();
  if (!buyers_on_ || !store_open_ || !listed_) return;
  double low = options_.buyers_min, high = options_.buyers_max;
  if (!(high > 0)) {
    low = kPracticeBuyersMin;
    high = kPracticeBuyersMax;
  }
  low = std::clamp(low, 0.0, high);
  sale_due_ = now() + std::uniform_real_distribution<double>(low, high)(random_);
}

void Game::pass_time() {
  if (sale_due_ && now() >= *sale_due_) sell_out();
}

void Game::set_place_taken(bool on) {
  // Switched on, it takes the place from the next name on, so a person can
  // meet the popup at once.
  taken_on_ = on;
  taken_left_ = !on ? 0 : options_.place_taken > 0 ? options_.place_taken : kPracticePlaceTaken;
}

void Game::set_buyers(bool on) {
  buyers_on_ = on;
  schedule_sale();
}

void Game::reset() {
  overlay_ = Overlay::none;
  store_ = false;
  store_open_ = false;
  cash_ = true;
  listed_ = false;
  item_ = true;
  name_.clear();
  quantity_.clear();
  price_.clear();
  focus_ = 0;
  select_all_ = false;
  misses_ = options_.permit_misses;
  failures_ = options_.failures;
  taken_left_ = 0;
  sale_due_.reset();
  pickups_ = 0;
  render();
}

void Game::react(const desktop::sim::Event& e) {
  pass_time();
  if (e.kind == "key_down" && e.code == desktop::macos::kMacPickup) {
    // The pickup key: counted where the person can see it, whatever else
    // the press types.
    ++pickups_;
    render();
  }
  if (e.kind == "mouse_down") {
    Point p{static_cast<int>(std::lround(e.x)) - options_.left, static_cast<int>(std::lround(e.y)) - options_.top};
    inputs_.push_back("click " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(e.count));
    on_click(p, static_cast<int>(e.count));
  } else if (e.kind == "key_down") {
    if (e.code == desktop::macos::kMacReturn) {
      inputs_.push_back("enter");
      on_enter();
    } else if (!e.text.empty()) {
      auto text = utf8_of(e.text);
      inputs_.push_back("key " + text);
      on_text(text);
    } else if (e.code == 0 && world_.mac_down.count(59)) {
      inputs_.push_back("ctrl+a");
      select_all_ = true;
    }
  }
}

void Game::on_click(Point p, int count) {
  switch (overlay_) {
    case Overlay::name:
      if (shop_.field && near(p, *shop_.field, 40, 8)) return;  // focus stays in the field
      if (near(p, shop_.ok, 12, 8)) submit_name();
      return;
    case Overlay::popup:
      if (near(p, shop_.ok, 12, 8)) show_overlay(Overlay::none);
      return;
    case Overlay::close_confirm:
      if (near(p, shop_.ok, 12, 8)) {
        overlay_ = Overlay::none;
        store_closed();
      }
      return;
    case Overlay::sale:
      if (inside(p, sale_.quantity_field)) {
        focus_ = 1;
      } else if (inside(p, sale_.price_field)) {
        focus_ = 2;
      } else if (near(p, sale_.ok, 12, 8)) {
        close_sale();
        listed_ = true;
        ++listings_;
        render();
      } else if (near(p, sale_cancel_at(), 12, 8)) {
        close_sale();
        render();
      }
      return;
    case Overlay::open_confirm:
      if (near(p, kConfirmOk, 12, 8)) {
        overlay_ = Overlay::none;
        store_open_ = true;
        ++stores_opened_;
        schedule_sale();
        render();
      } else if (near(p, kConfirmCancel, 12, 8)) {
        show_overlay(Overlay::none);
      }
      return;
    case Overlay::none: break;
  }
  Point sp = screen(p);
  if (near(sp, etc_tab(), 28, 8)) return select_cash(false);
  if (near(sp, cash_tab(), 28, 8)) return select_cash(true);
  if (store_ && near(p, owner_.button_center, owner_.button.width / 2, owner_.button.height / 2)) {
    return show_overlay(Overlay::close_confirm);
  }
  if (store_ && !store_open_ && listed_ && near(sp, open_store(), 15, 6)) {
    if (options_.confirm_open) return show_overlay(Overlay::open_confirm);
    store_open_ = true;
    ++stores_opened_;
    schedule_sale();
    return render();
  }
  if (count == 2 && cash_ && !store_ && near(sp, permit(), 10, 10)) {
    if (misses_ > 0) {
      --misses_;
      return;
    }
    name_.clear();
    return show_overlay(Overlay::name);
  }
  if (count == 2 && !cash_ && item_ && store_ && !store_open_ && !listed_ && near(sp, item(), 10, 10)) {
    quantity_.clear();
    price_.clear();
    focus_ = 0;
    return show_overlay(Overlay::sale);
  }
}

void Game::close_sale() {
  // The focus and a pending select-all go with the dialog; the next TO SELL
  // opens with empty fields.
  overlay_ = Overlay::none;
  focus_ = 0;
  select_all_ = false;
}

void Game::on_text(const std::string& text) {
  if (overlay_ == Overlay::name) {
    name_ += text;
    render();
  } else if (overlay_ == Overlay::sale && focus_ != 0) {
    std::string& field = focus_ == 1 ? quantity_ : price_;
    if (select_all_) field.clear();
    select_all_ = false;
    field += text;
    render();
  }
}

void Game::on_enter() {
  if (overlay_ == Overlay::name) {
    submit_name();
  } else if (overlay_ == Overlay::popup) {
    show_overlay(Overlay::none);
  }
}

void Game::submit_name() {
  if (failures_ > 0 || taken_left_ > 0) {
    if (failures_ > 0) {
      --failures_;
    } else {
      --taken_left_;
    }
    ++popups_shown_;
    return show_overlay(Overlay::popup);
  }
  overlay_ = Overlay::none;
  store_ = true;
  store_open_ = false;
  listed_ = false;
  render();
}

void Game::render() {
  Canvas c(options_.width, options_.height, kDesktopGrey);
  // Inventory with its two tabs; each tab looks different when selected.
  c.fill_rect(990, 80, 220, 140, kInventory);
  for (auto [point, selected] : {std::pair{kEtcTab, !cash_}, std::pair{kCashTab, cash_}}) {
    c.fill_rect(point.x - 30, point.y - 9, 60, 18, selected ? kTabSelected : kTabIdle);
    label(c, point, selected ? 28 : 20, selected ? kInk : Rgb{70, 66, 60});
  }
  if (cash_) {
    stripes(c, kPermit.x - 10, kPermit.y - 10, 20, 20, {200, 60, 60}, {250, 240, 200}, 3);
  } else if (item_) {
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        c.set(kItem.x - 10 + x, kItem.y - 10 + y, ((x / 4 + y / 4) % 2) ? Rgb{40, 160, 90} : Rgb{230, 200, 60});
      }
    }
  }
  z_key(c, kPickupKey);
  draw_field_text(c, kPickupCount, 1.0, std::to_string(pickups_));
  if (store_) {
    draw_owner_store(c, kOwnerButton.x, kOwnerButton.y, 1.0);
    Point open{owner_.button_center.x, (owner_.sold.y + owner_.button.top) / 2};
    c.fill_rect(open.x - 15, open.y - 6, 30, 16, store_open_ ? kOpenDisabled : kOpenEnabled);
    label(c, open, 20, store_open_ ? kOpenDisabledText : kTextWhite);
  }
  switch (overlay_) {
    case Overlay::name: {
      shop_ = draw_shop_dialog(c, DialogKind::name, kShopDialog.x, kShopDialog.y, 1.0);
      message_runs_on(c, shop_.header);
      for (std::size_t i = 0; i < name_.size() && shop_.field; ++i) {
        c.fill_rect(shop_.field->x - 30 + static_cast<int>(i) * 5, shop_.field->y - 3, 3, 7, kInk);
      }
      break;
    }
    case Overlay::popup:
      shop_ = draw_shop_dialog(c, DialogKind::retry, kShopDialog.x, kShopDialog.y, 1.0);
      message_runs_on(c, shop_.header);
      break;
    case Overlay::close_confirm:
      shop_ = draw_shop_dialog(c, DialogKind::close, kShopDialog.x, kShopDialog.y, 1.0);
      message_runs_on(c, shop_.header);
      break;
    case Overlay::sale: {
      SaleDialogStyle style;
      style.quantity = quantity_;
      style.price = price_;
      sale_ = draw_sale_dialog(c, kSaleDialog.x, kSaleDialog.y, 1.0, style);
      cancel_button(c, sale_cancel_at(), 56, 21);
      break;
    }
    case Overlay::open_confirm:
      c.fill_rect(kOpenConfirm.x - 2, kOpenConfirm.y - 2, 224, 94, kDialogFrame);
      c.fill_rect(kOpenConfirm.x, kOpenConfirm.y, 220, 90, kPanelBlue);
      label(c, kConfirmHeader, 90, kTextWhite);
      c.fill_rect(kConfirmOk.x - 15, kConfirmOk.y - 7, 30, 14, kButtonOrange);
      cancel_button(c, kConfirmCancel, 30, 14);
      break;
    case Overlay::none: break;
  }
  world_.find(kWindowId)->image = c.image();
}

settings::DialogCalibration Game::name_calibration() {
  auto saved = overlay_;
  show_overlay(Overlay::name);
  settings::DialogCalibration cal;
  cal.set_header(screen(shop_.header), desktop_->patch(screen(shop_.header)));
  if (shop_.field) cal.set_field(screen(*shop_.field));
  cal.set_ok(screen(shop_.ok));
  show_overlay(saved);
  return cal;
}

settings::DialogCalibration Game::popup_calibration() {
  auto saved = overlay_;
  show_overlay(Overlay::popup);
  settings::DialogCalibration cal;
  cal.set_header(screen(shop_.header), desktop_->patch(screen(shop_.header)));
  cal.set_ok(screen(shop_.ok));
  show_overlay(saved);
  return cal;
}

settings::LoopSettings Game::loop_settings(const std::string& quantity, const std::string& price) {
  using settings::LoopKey;
  auto capture = [&](Point p) {
    const desktop::PatchSample patch = desktop_->patch(p);
    return settings::LoopCapture{p, {patch.begin(), patch.end()}};
  };
  bool had_store = store_, was_open = store_open_, had_cash = cash_, was_listed = listed_;
  auto saved_overlay = overlay_;
  settings::LoopSettings config;
  overlay_ = Overlay::none;
  store_ = true;
  store_open_ = false;
  select_cash(false);
  config.set_capture(LoopKey::etc, capture(etc_tab()));
  {
    auto frame = desktop_->region(item().x - 10, item().y - 10, 20, 20);
    settings::LoopCapture icon{item(), {}};
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) icon.sample.push_back(frame.pixel(x, y));
    }
    config.set_capture(LoopKey::item, std::move(icon));
  }
  select_cash(true);
  config.set_capture(LoopKey::cash, capture(cash_tab()));
  config.set_capture(LoopKey::open, capture(open_store()));
  if (options_.confirm_open) {
    show_overlay(Overlay::open_confirm);
    config.set_capture(LoopKey::confirm_header, capture(open_confirm_header()));
    config.set_capture(LoopKey::confirm_ok, capture(open_confirm_ok()));
  }
  // The read-back reference: the TO SELL fields with the values typed.
  quantity_ = quantity;
  price_ = price;
  show_overlay(Overlay::sale);
  auto frame = desktop_->frame(identity());
  double scale = static_cast<double>(sale_.price.y - sale_.quantity.y) / 28.0;
  config.sale_reference =
      settings::SaleReference{quantity, price, recognition::sale_field_mask(frame, sale_.quantity, scale),
                              recognition::sale_field_mask(frame, sale_.price, scale)};
  quantity_.clear();
  price_.clear();
  overlay_ = saved_overlay;
  store_ = had_store;
  store_open_ = was_open;
  cash_ = had_cash;
  listed_ = was_listed;
  render();
  config.rect = target().rect;
  config.quantity = quantity;
  config.price = price;
  config.confirm = options_.confirm_open;
  return config;
}

}  // namespace corv::sessions::practice

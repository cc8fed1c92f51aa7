// Drawing game dialogs into frames so the real detectors see them: the shop
// dialogs on their blue panels, the own-store window, the TO SELL dialog with
// typed digits, and clutter around them. Everything is drawn from the same
// geometry the detectors use (the embedded templates, the dialog offsets), at
// any scale, so a drawn dialog is found at the points the drawing reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/sim/world.h"
#include "desktop/types.h"
#include "recognition/finders.h"
#include "recognition/shop_dialog.h"

// The kit shares its namespace with the practice game, its largest user.
namespace corv::sessions::practice {

using desktop::Point;
using desktop::Rgb;
using desktop::ScreenFrame;
using recognition::DialogKind;
using recognition::PanelBox;

// Colours of the drawn game. Each sits well inside its detector's class.
inline constexpr Rgb kDesktopGrey{72, 74, 80};
inline constexpr Rgb kDialogFrame{40, 44, 58};        // border around every dialog
inline constexpr Rgb kPanelBlue{62, 124, 204};        // blue_pixel
inline constexpr Rgb kTextWhite{250, 250, 250};       // white_pixel
inline constexpr Rgb kButtonOrange{240, 140, 40};     // orange_pixel and the OK test
inline constexpr Rgb kFieldWhite{252, 252, 252};      // input fields, bundle box
inline constexpr Rgb kLabelLight{246, 232, 188};      // owner_label_pixel
inline constexpr Rgb kStoreWindow{52, 46, 66};        // own-store window body
inline constexpr Rgb kProbeGreen{70, 200, 60};        // the own store's green probe
inline constexpr Rgb kSalePink{232, 112, 152};        // the TO SELL panel
inline constexpr Rgb kSaleBackground{236, 228, 214};  // light surroundings of the title
inline constexpr Rgb kInk{28, 24, 32};                // dark title cells, typed digits

// An RGB drawing surface that becomes a ScreenFrame or a simulated window
// image. Reads outside it are black, writes outside it are dropped.
class Canvas {
 public:
  Canvas(int width, int height, Rgb fill = kDesktopGrey);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb color);
  // Clipped to the canvas.
  void fill_rect(int left, int top, int width, int height, Rgb color);

  ScreenFrame frame() const;  // a copy of the pixels
  desktop::sim::Image image() const;
  const std::string& bgra() const { return bgra_; }

 private:
  int width_;
  int height_;
  std::string bgra_;
};

// --- Shop dialogs (store name, failure popup, close-store confirmation) ---

struct ShopDialogStyle {
  // Close-store layout: 0 is the 323-pixel panel, 1 the 504-pixel panel.
  int layout = 0;
  // Panel height at scale 1; by default one well inside the kind's range.
  std::optional<int> height;
  bool text = true;  // draw the message text at the template's on points
  Rgb ok_color = kButtonOrange;
  Rgb field_color = kFieldWhite;  // store-name field (name only)
};

struct DrawnShopDialog {
  DialogKind kind = DialogKind::name;
  PanelBox panel;    // the blue panel as dialog_panels reports it
  double scale = 1;  // panel width / reference width, as the detector derives it
  Point header;      // centre of the text box at the drawn scale
  Point ok;
  std::optional<Point> field;
  PanelBox bounds;  // everything drawn, border included
};

// Draws the dialog with its blue panel's top-left at (left, top) and the
// panel width the reference width times `scale` (rounded).
DrawnShopDialog draw_shop_dialog(Canvas& canvas, DialogKind kind, int left, int top, double scale,
                                 const ShopDialogStyle& style = {});

// --- Own store window (Close Store button, Sold Items label) ---

struct OwnerStoreStyle {
  // Label set: 0 the 98-pixel button, 1 the 99-pixel button, 2 the
  // reopened store's 157-pixel button.
  int label_set = 0;
  // At scale 1; by default 20, and 30 for the reopened layout.
  std::optional<int> button_height;
  bool button_text = true;
  bool sold_text = true;
  Rgb probe = kProbeGreen;
};

struct DrawnOwnerStore {
  PanelBox button;  // the orange bar as owner_store_candidates reports it
  double scale = 1;
  Point button_center;
  Point sold;  // centre of the Sold Items label box
  PanelBox bounds;
};

// Draws the store window with the orange button's top-left at (left, top)
// and its width the label set's reference width times `scale` (rounded).
DrawnOwnerStore draw_owner_store(Canvas& canvas, int left, int top, double scale, const OwnerStoreStyle& style = {});

// --- TO SELL dialog ---

struct SaleDialogStyle {
  std::string quantity;  // digits typed into the quantity field
  std::string price;     // digits typed into the price field
  bool bundle_ticked = false;
  bool title = true;
  Rgb ok_color = kButtonOrange;
};

struct DrawnSaleDialog {
  PanelBox panel;    // the pink panel
  double scale = 1;  // the detector's scale (nearest eighth)
  Point quantity;
  Point price;
  // The white input fields as drawn, each holding its point above.
  PanelBox quantity_field;
  PanelBox price_field;
  Point ok;
  Point header;
  PanelBox bounds;
};

// Draws the dialog with the pink panel's top-left at (left, top); the panel
// is 149 x scale pixels wide (rounded).
DrawnSaleDialog draw_sale_dialog(Canvas& canvas, int left, int top, double scale, const SaleDialogStyle& style = {});

// Types digits into a field whose point is `field` (the text starts a few
// pixels right of it), replacing what the field showed.
void draw_field_text(Canvas& canvas, Point field, double scale, std::string_view digits);

// A text caret: a one-pixel dark vertical line `height` pixels tall whose top
// is at (x, top).
void draw_caret(Canvas& canvas, int x, int top, int height);

// --- Clutter ---

struct ClutterOptions {
  std::uint32_t seed = 1;
  int shapes = 600;
  // Areas left untouched (for dialogs drawn afterwards, with their borders).
  std::vector<PanelBox> keep_clear;
};

// Seeded rectangles, stripes and speckles in colours of every class the
// detectors know, none forming a dialog.
void draw_clutter(Canvas& canvas, const ClutterOptions& options = {});

}  // namespace corv::sessions::practice

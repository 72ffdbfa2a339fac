#pragma once
// Where the screen sits in the built-in phone frame picture. The phone pane lays the frame out in a body
// of this aspect and puts the dark screen (and the mirrored window) at these fractions of it; the picture
// leaves exactly that area transparent, so the screen shows through and the body's edge meets it.

namespace orvl::main {

// The body's width over its height.
inline constexpr float kPhoneBodyAspect = 0.47534516f;
// The screen inside the body, as fractions of the body's width (x, w, radius) and height (y, h).
inline constexpr float kPhoneScreenX = 0.048962656f;
inline constexpr float kPhoneScreenY = 0.021696253f;
inline constexpr float kPhoneScreenW = 0.89626557f;
inline constexpr float kPhoneScreenH = 0.956213f;
inline constexpr float kPhoneScreenRadius = 0.07219917f;

// The embedded frame picture's size in pixels.
inline constexpr unsigned kPhoneFrameWidth = 602;
inline constexpr unsigned kPhoneFrameHeight = 1268;

// A rectangle in picture pixels.
struct PictureRect {
  float x = 0, y = 0, w = 0, h = 0, radius = 0;
};

// The screen opening in a picture of `width` x `height`. The pane draws the picture with `Contain` into a
// body of the aspect above, so the body is the smallest rectangle of that aspect around the picture,
// centred on it; the fractions apply to that body.
constexpr PictureRect phone_screen_in_picture(float width, float height) {
  float bw = width, bh = width / kPhoneBodyAspect;
  if (bh < height) bh = height, bw = height * kPhoneBodyAspect;
  const float ox = (width - bw) / 2, oy = (height - bh) / 2;
  return {ox + kPhoneScreenX * bw, oy + kPhoneScreenY * bh, kPhoneScreenW * bw, kPhoneScreenH * bh,
          kPhoneScreenRadius * bw};
}

}  // namespace orvl::main

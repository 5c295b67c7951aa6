// The drawing of shape pictures (square, line, circle, triangle, two gradients) and of 3 x 3 frame
// pictures, in the rectangle that placement gives them, with the blend mode, opacity and brightness
// that Picture::Draw has set. A frame draws its four corner cells at the corners of the rectangle
// and stretches or repeats its edge and centre cells between them. Main thread only.
#pragma once

struct Picture;
struct Placement;

// Draws the shape or frame of `picture` into the placed rectangle (game pixels, multiplied by
// ScreenScale here). False when nothing was drawn because the rectangle is narrower or shorter
// than one pixel (a line is drawn whatever its size).
bool DrawPictureShape(const Picture& picture, const Placement& placement);

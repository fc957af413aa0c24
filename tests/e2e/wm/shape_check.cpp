// SPDX-License-Identifier: GPL-3.0-or-later
/* Whether the part of a window that is drawn and takes the mouse is exactly its text:
 *   shape_check WINDOW KEY TEXT
 * WINDOW's pixels in the colour TEXT (hexadecimal RRGGBB) are its text, those in KEY its
 * window colour. A window with an alpha channel (under a compositing manager) shows what it
 * draws and lets the clear pixels through: its input shape must be its opaque pixels. Any
 * other window is cut to its bounding shape, which must be its text: the shape is read, made
 * the whole window, and the pixels read once the program has drawn all of it again (only KEY and
 * TEXT left in it, the same in three reads in a row), and put back. Prints the counts; exit 0
 * when they match pixel for pixel, 1 when not, 2 when the window could not be read or changed
 * its size meanwhile. */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* c;

struct Picture {
    int width = 0, height = 0, depth = 0;
    std::vector<uint32_t> pixels;
};

bool Read(xcb_window_t w, Picture& p) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return false;
    p.width = g->width;
    p.height = g->height;
    p.depth = g->depth;
    free(g);
    auto* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(p.width), uint16_t(p.height), ~0u), nullptr);
    if (!img) return false;
    const int bytes = xcb_get_image_data_length(img);
    if (bytes < p.width * p.height * 4) {
        free(img);
        return false;
    }
    p.pixels.resize(size_t(p.width) * p.height);
    memcpy(p.pixels.data(), xcb_get_image_data(img), p.pixels.size() * 4);
    free(img);
    return true;
}

std::vector<xcb_rectangle_t> taken;  // the bounding shape taken off, to be put back

std::vector<char> Shape(xcb_window_t w, xcb_shape_kind_t kind, int width, int height) {
    std::vector<char> in(size_t(width) * height, 0);
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, kind), nullptr);
    if (!r) return in;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    if (kind == XCB_SHAPE_SK_BOUNDING) taken.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r));
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
        for (int y = std::max(0, int(rects[i].y)); y < std::min(height, rects[i].y + rects[i].height); ++y)
            for (int x = std::max(0, int(rects[i].x)); x < std::min(width, rects[i].x + rects[i].width); ++x)
                in[size_t(y) * width + x] = 1;
    free(r);
    return in;
}

void Pause() {
    const timespec t{0, 20 * 1000 * 1000};
    nanosleep(&t, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: shape_check WINDOW KEY TEXT\n");
        return 2;
    }
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t w = xcb_window_t(strtoul(argv[1], nullptr, 0));
    const uint32_t key = strtoul(argv[2], nullptr, 16) & 0xffffff, text = strtoul(argv[3], nullptr, 16) & 0xffffff;
    Picture p;
    if (!Read(w, p)) return 2;
    std::vector<char> shape;
    if (p.depth == 32) {
        shape = Shape(w, XCB_SHAPE_SK_INPUT, p.width, p.height);
    } else {
        auto* e = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, w), nullptr);
        const bool shaped = e && e->bounding_shaped;
        free(e);
        if (!shaped) {
            printf("the window has no bounding shape\n");
            return 1;
        }
        shape = Shape(w, XCB_SHAPE_SK_BOUNDING, p.width, p.height);
        const int width = p.width, height = p.height;
        // Shaped to the whole window rather than not shaped: a manager that drops the frame
        // of a shaped window (IceWM, KWin) keeps it dropped.
        const xcb_rectangle_t whole{0, 0, uint16_t(width), uint16_t(height)};
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 1, &whole);
        xcb_flush(c);
        // Until the program has drawn all of it again.
        std::vector<uint32_t> last;
        int same = 0;
        for (int i = 0; i < 250 && same < 3; ++i) {
            Pause();
            if (!Read(w, p)) return 2;
            bool two = true;
            for (uint32_t v : p.pixels) two = two && ((v & 0xffffff) == key || (v & 0xffffff) == text);
            same = two && p.pixels == last ? same + 1 : two ? 1 : 0;
            last = p.pixels;
        }
        // Put back as it was, so that the check can be made again.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                             uint32_t(taken.size()), taken.data());
        xcb_flush(c);
        if (p.width != width || p.height != height) {
            printf("the window changed from %dx%d to %dx%d while it was read\n", width, height, p.width, p.height);
            return 2;
        }
    }
    long texts = 0, shaped = 0, missing = 0, extra = 0;
    // The boxes around the text and the shape, left, top, right, bottom.
    int textBox[4] = {p.width, p.height, -1, -1}, shapeBox[4] = {p.width, p.height, -1, -1};
    auto grow = [](int* box, int x, int y) {
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y), box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    };
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint32_t v = p.pixels[i];
        const bool isText = p.depth == 32 ? (v >> 24) != 0 : (v & 0xffffff) == text;
        const int x = int(i % p.width), y = int(i / p.width);
        if (isText) grow(textBox, x, y);
        if (shape[i]) grow(shapeBox, x, y);
        texts += isText;
        shaped += shape[i];
        missing += isText && !shape[i];
        extra += !isText && shape[i];
    }
    printf("%dx%d: %ld text pixels, %ld in the shape, %ld text pixels outside it, %ld other pixels inside it"
           " (text %d,%d-%d,%d, shape %d,%d-%d,%d)\n",
           p.width, p.height, texts, shaped, missing, extra, textBox[0], textBox[1], textBox[2], textBox[3], shapeBox[0],
           shapeBox[1], shapeBox[2], shapeBox[3]);
    return texts > 0 && missing == 0 && extra == 0 ? 0 : 1;
}

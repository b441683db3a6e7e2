/*
 * A BarcodeCanvas that records all drawing for tests. FillRect blackens pixels in a white
 * one-byte-per-pixel buffer, clipped to the image. The public fields count rectangles, flag any
 * that reach past the image, and keep the font, each text with its x position, and the last
 * escapement. Text measures as 20 dots high and 10 dots per character.
 */
#pragma once
// A white image that barcodes draw on in black, written as a PGM file for zbarimg.
#include <cstdio>
#include <string>
#include <vector>

#include "printing/barcodes/barcode_canvas.h"

class BarcodeImage final : public printing::BarcodeCanvas {
  public:
    BarcodeImage(int width, int height) : width_(width), height_(height), pixels_(width * height, 255) {}
    void FillRect(const printing::DotRect& r) override {
        ++rects;
        // Rectangles are half-open: Left..Right-1 by Top..Bottom-1.
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, height_); ++y)
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, width_); ++x)
                pixels_[y * width_ + x] = 0;
        // A rectangle ending exactly at width or height is still inside.
        if (r.Left < 0 || r.Top < 0 || r.Right > width_ || r.Bottom > height_) outside = true;
    }
    void UseFont(std::string_view face, int32_t points) override {
        font = face;
        pointSize = points;
    }
    int32_t TextHeight() override { return 20; }
    int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * 10; }
    void Text(int32_t x, int32_t, std::string_view text, int32_t escapement) override {
        texts.emplace_back(text);
        textX.push_back(x);
        lastEscapement = escapement;
    }
    // The buffer is row-major, top row first.
    bool Black(int x, int y) const { return pixels_[y * width_ + x] == 0; }
    void WritePgm(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        // Binary PGM: a header naming width, height and maximum 255, then the raw bytes.
        std::fprintf(f, "P5\n%d %d\n255\n", width_, height_);
        std::fwrite(pixels_.data(), 1, pixels_.size(), f);
        std::fclose(f);
    }
    int rects = 0;
    bool outside = false;
    std::string font;
    int32_t pointSize = 0;
    std::vector<std::string> texts;
    std::vector<int32_t> textX;
    // -1 until Text is first called.
    int32_t lastEscapement = -1;

  private:
    int width_, height_;
    std::vector<unsigned char> pixels_;
};

// The sharp look is the window's picture as it has always been: SDL's software renderer scaling the
// frame's texture into the picture's rectangle, pixel for pixel, for each texture layout the window uses.
#include "platform/pc/looks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The size of the picture handed in and of the rectangle it is scaled to, all in pixels.
struct Case {
    int sourceWidth, sourceHeight, width, height;
};

// The frame and the text screen in the rectangles of common windows and screens in each scaling mode.
const Case Cases[] = {
    {320, 200, 960, 720},   {320, 200, 1440, 1080}, {320, 200, 1333, 1000}, {320, 200, 1067, 800},
    {320, 200, 1600, 1200}, {320, 200, 320, 240},   {320, 200, 1066, 800},  {320, 200, 1920, 1440},
    {720, 400, 960, 720},   {720, 400, 1440, 1080}, {720, 400, 1440, 800},  {720, 400, 2880, 2160},
};

TEST(SharpLook, IsWhatTheSoftwareRendererShows) {
    // Both formats keep colour in the same bits and differ in the top byte, unused in one and
    // alpha in the other, so one source array serves both.
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        for (const Case& c : Cases) {
            std::vector<uint32_t> source(static_cast<size_t>(c.sourceWidth) * c.sourceHeight);
            // Multiplying the index scatters the colours, so a pixel taken from the neighbouring
            // column or row shows up as a difference: index 0 gives FF000000h, index 1 gives
            // FF9E3779h. The top byte is set to opaque.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGB888);
            ASSERT_NE(surface, nullptr) << SDL_GetError();
            SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
            ASSERT_NE(renderer, nullptr) << SDL_GetError();
            SDL_Texture* texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                                     c.sourceWidth, c.sourceHeight);
            ASSERT_NE(texture, nullptr) << SDL_GetError();
            // Nearest picks one source pixel without mixing, and no blending copies it whatever
            // its alpha; either one left otherwise could change the colours compared.
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
            // The pitch is in bytes: a row of 320 pixels takes 1280.
            SDL_UpdateTexture(texture, nullptr, source.data(), c.sourceWidth * 4);
            SDL_Rect rect{0, 0, c.width, c.height};
            SDL_RenderCopy(renderer, texture, nullptr, &rect);
            // SDL may queue its drawing. The surface's pixels are read directly below, so the copy
            // has to be carried out first.
            SDL_RenderFlush(renderer);

            std::vector<uint32_t> look(static_cast<size_t>(c.width) * c.height);
            lookDraw(Look::sharp, source.data(), c.sourceWidth, c.sourceHeight, c.width, c.height,
                     look.data(), c.width);
            // Differences are counted and reported once per case: a check per pixel could print
            // over six million failures at 2880x2160.
            int wrong = 0;
            for (int y = 0; y < c.height; ++y) {
                // The surface's pitch is in bytes and may include padding, so the row is found
                // through a byte pointer and then read as pixels.
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
                for (int x = 0; x < c.width; ++x)
                    wrong += (row[x] & 0xFFFFFFu) != (look[static_cast<size_t>(y) * c.width + x] & 0xFFFFFFu);
            }
            EXPECT_EQ(wrong, 0) << SDL_GetPixelFormatName(format) << ": " << c.sourceWidth << "x"
                                << c.sourceHeight << " at " << c.width << "x" << c.height;
            // The texture belongs to the renderer and the renderer draws into the surface, so they
            // go in that order; destroying the renderer first would free the texture as well.
            SDL_DestroyTexture(texture);
            SDL_DestroyRenderer(renderer);
            SDL_FreeSurface(surface);
        }
    }
}

} // namespace

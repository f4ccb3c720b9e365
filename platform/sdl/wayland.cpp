// What the window needs of Wayland itself, below SDL's Wayland driver: its pictures shown through the
// compositor's shared memory (wl_shm), drawn by SDL's software renderer.
//
// SDL's software renderer draws into a window's framebuffer, and SDL's Wayland driver has none: without
// GL the window could not be shown at all, and with GL a 320x200 picture costs a software GL stack (Mesa's
// llvmpipe, tens of threads and over 100 MiB) on a machine without a GPU. Here SDL's software renderer
// draws into a picture of the window's size (a target texture, so that the renderer and its textures
// outlive a resize), which each present copies into a buffer of shared memory that is then attached to
// SDL's own surface of the window and committed. SDL keeps doing everything else: the toplevel, its
// decorations, fullscreen, the input.
#include "platform/sdl/wayland.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One picture in the compositor's shared memory.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool held = false;    // shown, and not yet given back by the compositor
    uint64_t shownAt = 0; // the present that last showed it
};

// Two buffers are enough while the compositor gives the one shown before back as the next is shown; a
// third covers a compositor that keeps both a moment longer.
constexpr int bufferCount = 3;

struct WaylandState {
    SDL_Renderer* renderer = nullptr;
    SDL_Window* window = nullptr;
    SDL_Surface* base = nullptr;    // the renderer's own surface, 1x1: it always draws into picture
    SDL_Texture* picture = nullptr; // the window's picture, width x height
    int width = 0;
    int height = 0;
    wl_display* display = nullptr;
    wl_surface* surface = nullptr; // SDL's, of the window
    // The events of the objects below arrive here, apart from SDL's: SDL dispatches only its own queue.
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    ShmBuffer buffers[bufferCount];
    uint64_t presents = 0;
};

WaylandState wayland;

void registryGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (wayland.shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
        wayland.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void registryGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener registryListener = {registryGlobal, registryGlobalRemove};

void bufferReleased(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->held = false;
}

constexpr wl_buffer_listener bufferListener = {bufferReleased};

void dropBuffer(ShmBuffer* buffer) {
    // A buffer the compositor still shows may go: the compositor keeps what it shows until the next.
    if (buffer->buffer != nullptr) wl_buffer_destroy(buffer->buffer);
    if (buffer->pixels != nullptr) munmap(buffer->pixels, buffer->bytes);
    *buffer = ShmBuffer{};
}

// A new width x height picture in shared memory, 32-bit XRGB (a format every compositor takes).
bool makeBuffer(ShmBuffer* buffer, int width, int height) {
    dropBuffer(buffer);
    int pitch = width * 4;
    size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    if (bytes > INT32_MAX) return false;
    int fd = memfd_create("korvanthelm-picture", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(wayland.shm, fd, static_cast<int32_t>(bytes));
    buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, pitch, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the memory: neither the pool nor the descriptor is needed any more.
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer->pixels = pixels;
    buffer->bytes = bytes;
    buffer->width = width;
    buffer->height = height;
    buffer->pitch = pitch;
    wl_buffer_add_listener(buffer->buffer, &bufferListener, buffer);
    return true;
}

// Takes the compositor's events already sent for this queue (the buffers it gave back), without waiting:
// what is read for SDL's queue stays there for SDL's next look at its events. Nothing once the connection
// failed (the compositor went away): libwayland then dispatches nothing more.
void takeReleases() {
    while (wl_display_prepare_read_queue(wayland.display, wayland.queue) != 0)
        if (wl_display_dispatch_queue_pending(wayland.display, wayland.queue) < 0) return;
    wl_display_flush(wayland.display);
    pollfd connection{wl_display_get_fd(wayland.display), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) {
        wl_display_read_events(wayland.display);
    } else {
        wl_display_cancel_read(wayland.display);
    }
    wl_display_dispatch_queue_pending(wayland.display, wayland.queue);
}

// The buffer the next picture goes into: one the compositor gave back (of the picture's size, else made
// anew), else one not made yet, else one of another size (made anew), else the one shown longest ago.
ShmBuffer* nextBuffer(int width, int height) {
    takeReleases();
    ShmBuffer* best = nullptr;
    int bestRank = 0;
    for (ShmBuffer& buffer : wayland.buffers) {
        bool fits = buffer.buffer != nullptr && buffer.width == width && buffer.height == height;
        int rank = !buffer.held && fits ? 5 : buffer.buffer == nullptr ? 4 : !buffer.held ? 3 : !fits ? 2 : 1;
        if (rank > bestRank || (rank == bestRank && rank == 1 && buffer.shownAt < best->shownAt)) {
            best = &buffer;
            bestRank = rank;
        }
    }
    if (best == nullptr) return nullptr;
    if (best->buffer == nullptr || best->width != width || best->height != height) {
        if (!makeBuffer(best, width, height)) return nullptr;
    }
    return best;
}

void forget() {
    for (ShmBuffer& buffer : wayland.buffers)
        dropBuffer(&buffer);
    if (wayland.shm != nullptr) wl_shm_destroy(wayland.shm);
    if (wayland.registry != nullptr) wl_registry_destroy(wayland.registry);
    if (wayland.queue != nullptr) wl_event_queue_destroy(wayland.queue);
    if (wayland.base != nullptr) SDL_FreeSurface(wayland.base);
    wayland = WaylandState{};
}

} // namespace

SDL_Renderer* waylandSoftwareRenderer(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    forget();
    wayland.window = window;
    wayland.display = info.info.wl.display;
    wayland.surface = info.info.wl.surface;
    wayland.queue = wl_display_create_queue(wayland.display);
    // The registry is asked on the queue of its own, so that its answers are not SDL's to dispatch.
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(wayland.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), wayland.queue);
    wayland.registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(wayland.registry, &registryListener, nullptr);
    if (wl_display_roundtrip_queue(wayland.display, wayland.queue) < 0 || wayland.shm == nullptr) {
        SDL_SetError("the compositor offers no shared memory for pictures (wl_shm)");
        forget();
        return nullptr;
    }
    wayland.base = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGB888);
    if (wayland.base != nullptr) wayland.renderer = SDL_CreateSoftwareRenderer(wayland.base);
    if (wayland.renderer == nullptr) {
        forget();
        return nullptr;
    }
    return wayland.renderer;
}

void waylandDrawBegin(SDL_Renderer* renderer) {
    if (renderer == nullptr || renderer != wayland.renderer) return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(wayland.window, &width, &height);
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (wayland.picture == nullptr || width != wayland.width || height != wayland.height) {
        if (wayland.picture != nullptr) SDL_DestroyTexture(wayland.picture);
        wayland.picture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
        wayland.width = width;
        wayland.height = height;
    }
    SDL_SetRenderTarget(renderer, wayland.picture);
}

void waylandDrawEnd(SDL_Renderer* renderer) {
    if (renderer == nullptr || renderer != wayland.renderer || wayland.picture == nullptr) return;
    if (wl_display_get_error(wayland.display) != 0) return; // the compositor is gone: SDL ends the program
    ShmBuffer* buffer = nextBuffer(wayland.width, wayland.height);
    if (buffer == nullptr) return;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, buffer->pixels, buffer->pitch) != 0)
        return;
    wl_surface_attach(wayland.surface, buffer->buffer, 0, 0);
    if (wl_surface_get_version(wayland.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(wayland.surface, 0, 0, buffer->width, buffer->height);
    } else {
        wl_surface_damage(wayland.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
    wl_surface_commit(wayland.surface);
    buffer->held = true;
    buffer->shownAt = ++wayland.presents;
    wl_display_flush(wayland.display);
}

void waylandRendererDestroyed(SDL_Renderer* renderer) {
    if (renderer == nullptr || renderer != wayland.renderer) return;
    forget(); // the picture went with the renderer
}

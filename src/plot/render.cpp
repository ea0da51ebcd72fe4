#include "plot/render.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "common/shared_library.hpp"

namespace tarnwick::plot {

namespace {

// The functions the renderer calls, typed by the libraries' own headers.
struct Functions {
    decltype(&rsvg_handle_new_from_data) newHandle = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&cairo_image_surface_create) imageSurface = nullptr;
    decltype(&cairo_pdf_surface_create_for_stream) pdfSurface = nullptr;
    decltype(&cairo_surface_write_to_png_stream) writePng = nullptr;
    decltype(&cairo_surface_finish) finishSurface = nullptr;
    decltype(&cairo_surface_status) surfaceStatus = nullptr;
    decltype(&cairo_surface_destroy) destroySurface = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_status) status = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_set_source_rgb) setSourceRgb = nullptr;
    decltype(&cairo_paint) paint = nullptr;
    decltype(&cairo_status_to_string) statusText = nullptr;
};

// The libraries, kept open while they are used, and their functions.
struct Loaded {
    std::vector<SharedLibrary> libraries;
    Functions call;
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// "librsvg2-2, libglib2.0-0 and libcairo2": each package of the list once.
std::string packageList(std::span<const RenderLibrary> libraries) {
    std::vector<std::string_view> packages;
    for (const RenderLibrary& library : libraries) {
        if (std::find(packages.begin(), packages.end(), library.package) == packages.end()) {
            packages.emplace_back(library.package);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        text += i == 0 ? "" : (i + 1 == packages.size() ? " and " : ", ");
        text += packages[i];
    }
    return text;
}

std::variant<Loaded, RenderError> load(std::span<const RenderLibrary> libraries, PlotFormat format) {
    const auto error = [&](const std::string& reason) {
        return RenderError{upper(plotFormatName(format)) + " plots need librsvg and cairo (Debian packages " +
                           packageList(libraries) + "): " + reason};
    };
    if (libraries.size() != kRenderLibraries.size()) {
        return error("the renderer takes librsvg, GObject, GLib and cairo, in this order");
    }
    Loaded loaded;
    for (const RenderLibrary& library : libraries) {
        std::variant<SharedLibrary, std::string> opened =
            SharedLibrary::open(library.soname, Unloading::Never);
        if (auto* reason = std::get_if<std::string>(&opened)) {
            return error(*reason);
        }
        loaded.libraries.push_back(std::move(std::get<SharedLibrary>(opened)));
    }
    const SharedLibrary& rsvg = loaded.libraries[0];
    const SharedLibrary& gobject = loaded.libraries[1];
    const SharedLibrary& glib = loaded.libraries[2];
    const SharedLibrary& cairo = loaded.libraries[3];
    Functions& f = loaded.call;
    std::string failure;
    lookUpFunction(rsvg, "rsvg_handle_new_from_data", f.newHandle, failure);
    lookUpFunction(rsvg, "rsvg_handle_render_document", f.renderDocument, failure);
    lookUpFunction(gobject, "g_object_unref", f.unref, failure);
    lookUpFunction(glib, "g_error_free", f.freeError, failure);
    lookUpFunction(cairo, "cairo_image_surface_create", f.imageSurface, failure);
    lookUpFunction(cairo, "cairo_pdf_surface_create_for_stream", f.pdfSurface, failure);
    lookUpFunction(cairo, "cairo_surface_write_to_png_stream", f.writePng, failure);
    lookUpFunction(cairo, "cairo_surface_finish", f.finishSurface, failure);
    lookUpFunction(cairo, "cairo_surface_status", f.surfaceStatus, failure);
    lookUpFunction(cairo, "cairo_surface_destroy", f.destroySurface, failure);
    lookUpFunction(cairo, "cairo_create", f.create, failure);
    lookUpFunction(cairo, "cairo_status", f.status, failure);
    lookUpFunction(cairo, "cairo_destroy", f.destroy, failure);
    lookUpFunction(cairo, "cairo_set_source_rgb", f.setSourceRgb, failure);
    lookUpFunction(cairo, "cairo_paint", f.paint, failure);
    lookUpFunction(cairo, "cairo_status_to_string", f.statusText, failure);
    if (!failure.empty()) {
        return error(failure);
    }
    return loaded;
}

// cairo's stream writer: appends to the std::string `closure`. No exception
// may cross cairo, so a failed allocation becomes cairo's status.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_NO_MEMORY;
    }
}

// Draws the document on a new surface and hands over the file's bytes.
RenderResult draw(const Functions& f, std::string_view svg, PlotFormat format, PlotSize size) {
    const std::string formatName = upper(plotFormatName(format));
    GError* error = nullptr;
    RsvgHandle* handle = f.newHandle(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
        std::string reason = error != nullptr ? error->message : "no reason given";
        if (error != nullptr) {
            f.freeError(error);
        }
        return RenderError{"librsvg cannot read the plot's SVG document: " + reason};
    }

    std::string bytes;
    const bool png = format == PlotFormat::Png;
    // A PDF surface measures in points, an image surface in pixels.
    const double scale = png ? 1.0 : kPdfPointsPerPixel;
    cairo_surface_t* surface =
        png ? f.imageSurface(CAIRO_FORMAT_RGB24, size.width, size.height)
            : f.pdfSurface(appendBytes, &bytes, size.width * scale, size.height * scale);
    cairo_t* context = f.create(surface);
    if (png) {
        f.setSourceRgb(context, 1.0, 1.0, 1.0);  // an image surface starts black
        f.paint(context);
    }
    const RsvgRectangle viewport{0.0, 0.0, size.width * scale, size.height * scale};
    const bool drawn = f.renderDocument(handle, context, &viewport, &error) != 0;
    cairo_status_t status = f.status(context);
    f.destroy(context);
    if (drawn && status == CAIRO_STATUS_SUCCESS && png) {
        status = f.writePng(surface, appendBytes, &bytes);
    }
    f.finishSurface(surface);  // a PDF is written out here
    if (status == CAIRO_STATUS_SUCCESS) {
        status = f.surfaceStatus(surface);
    }
    f.destroySurface(surface);
    f.unref(handle);

    if (!drawn) {
        std::string reason = error != nullptr ? error->message : "no reason given";
        if (error != nullptr) {
            f.freeError(error);
        }
        return RenderError{"librsvg cannot draw the plot as " + formatName + ": " + reason};
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        return RenderError{"cairo cannot make the " + formatName + " file: " + f.statusText(status)};
    }
    return bytes;
}

}  // namespace

std::optional<PlotFormat> plotFormatNamed(std::string_view name) {
    const std::string key = upper(name);
    for (const PlotFormat format : {PlotFormat::Svg, PlotFormat::Png, PlotFormat::Pdf}) {
        if (key == upper(plotFormatName(format))) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view plotFormatName(PlotFormat format) {
    switch (format) {
        case PlotFormat::Png:
            return "png";
        case PlotFormat::Pdf:
            return "pdf";
        case PlotFormat::Svg:
            break;
    }
    return "svg";
}

RenderResult renderSvg(std::string_view svg, PlotFormat format, PlotSize size,
                       std::span<const RenderLibrary> libraries) {
    if (format == PlotFormat::Svg) {
        return std::string(svg);
    }
    std::variant<Loaded, RenderError> loaded = load(libraries, format);
    if (auto* failure = std::get_if<RenderError>(&loaded)) {
        return std::move(*failure);
    }
    return draw(std::get<Loaded>(loaded).call, svg, format, fitPlotSize(size));
}

}  // namespace tarnwick::plot

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_LEAK_CHECKED 1
#endif
#endif
#ifdef TARNWICK_LEAK_CHECKED
// Under AddressSanitizer: fontconfig, which librsvg's text layout loads,
// keeps its font caches until the process ends and frees them never, by
// design; LeakSanitizer would report them at the exit of every program that
// rendered a plot. Its hook for default suppressions is linked in with the
// renderer.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

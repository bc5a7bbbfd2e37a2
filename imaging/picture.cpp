/*
 * Keeps the registries of picture file extensions and clipboard formats and loads pictures through
 * them. Storage builds the built-in rows once; TheRegistries then runs the picture modules'
 * registrations once, and every public lookup goes through it. While the thread-local flag is set,
 * ForRegistering sends a module's rows straight into storage, so registration never waits on
 * itself. TPicture picks a graphic class by file extension, forwards its progress and change
 * events, and swaps in the new graphic only after a successful load.
 */
#include "zelvora/imaging/picture.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "zelvora/imaging/bitmap.h"
#include "zelvora/imaging/icon.h"
#include "zelvora/imaging/metafile.h"

namespace zelvora {

void RegisterPictureModules();  // modules.cpp

namespace {

std::string Lower(std::string s) {
    // Cast to unsigned char because std::tolower is undefined for negative char values other than
    // EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Registries {
    TFileFormatsList formats;
    std::vector<TClipboardFormat> clipboard;
    std::map<std::string, unsigned> clipboardNames;
};

// The rows themselves, built-in ones first.
Registries& Storage() {
    static Registries* registries = [] {
        auto* r = new Registries;
        r->formats.Add("wmf", "Metafiles", GraphicClassOf<TMetafile>("TMetafile"));
        r->formats.Add("emf", "Enhanced Metafiles", GraphicClassOf<TMetafile>("TMetafile"));
        r->formats.Add("ico", "Icons", GraphicClassOf<TIcon>("TIcon"));
        r->formats.Add("bmp", "Bitmaps", GraphicClassOf<TBitmap>("TBitmap"));
        r->clipboard.push_back({CF_METAFILEPICT, GraphicClassOf<TMetafile>("TMetafile")});
        r->clipboard.push_back({CF_ENHMETAFILE, GraphicClassOf<TMetafile>("TMetafile")});
        r->clipboard.push_back({CF_BITMAP, GraphicClassOf<TBitmap>("TBitmap")});
        return r;
    }();
    return *registries;
}

// True while the picture modules register their rows.
thread_local bool modulesRegistering = false;

// The complete registries: built-in rows, then the modules' rows.
Registries& TheRegistries() {
    static std::once_flag modules;
    std::call_once(modules, [] {
        // Set on this thread only, so module code calling the Register functions below is routed
        // by ForRegistering into Storage.
        modulesRegistering = true;
        RegisterPictureModules();
        modulesRegistering = false;
    });
    return Storage();
}

// Where a registration goes: a module's straight into the storage (waiting for the module
// registration it is part of would never end), anyone else's after the modules' rows.
Registries& ForRegistering() { return modulesRegistering ? Storage() : TheRegistries(); }

}  // namespace

void TFileFormatsList::Add(const std::string& extension, const std::string& description,
                           const TGraphicClass& graphicClass) {
    // Extensions are stored in lower case, matching Find's lowering of the key.
    rows_.push_back(TFileFormat{Lower(extension), description, graphicClass, 0});
}

const TGraphicClass* TFileFormatsList::Find(const std::string& extension) const {
    std::string ext = Lower(extension);
    // Searched from the newest row so a later registration of an extension overrides earlier ones;
    // a module's "bmp" would beat the built-in one.
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if (it->Extension == ext) return &it->GraphicClass;
    return nullptr;
}

TFileFormatsList& FileFormats() { return TheRegistries().formats; }

void RegisterPictureFormat(const std::string& extension, const std::string& description,
                           const TGraphicClass& graphicClass) {
    ForRegistering().formats.Add(extension, description, graphicClass);
}

const TGraphicClass* FindPictureFormat(const std::string& extension) { return FileFormats().Find(extension); }

const std::vector<TClipboardFormat>& ClipboardFormats() { return TheRegistries().clipboard; }

void RegisterClipboardFormat(unsigned format, const TGraphicClass& graphicClass) {
    ForRegistering().clipboard.push_back({format, graphicClass});
}

unsigned RegisterClipboardFormatName(const std::string& name) {
    auto& names = ForRegistering().clipboardNames;
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    // New names take numbers from 0xC000 in order of first registration: the first gets 0xC000,
    // the second 0xC001; a repeated name keeps its number. Names are compared case-sensitively.
    unsigned number = 0xC000 + unsigned(names.size());
    names.emplace(name, number);
    return number;
}

std::string ExtractPictureExtension(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return {};
    // A separator after the last dot means the dot belongs to a directory: "dir.v2/file" gives an
    // empty extension, as does "photo".
    if (fileName.find_first_of("\\:/", dot + 1) != std::string::npos) return {};
    return fileName.substr(dot + 1);
}

void ConvertToWorkingBitmap(const TGraphic& graphic, TBitmap& bitmap) {
    // Icons are drawn onto a white bitmap; every other graphic goes through TBitmap::Assign.
    if (auto* icon = dynamic_cast<const TIcon*>(&graphic)) {
        DrawIconOnWhiteBitmap(*icon, bitmap);
        return;
    }
    bitmap.Assign(graphic);
}

TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName) {
    std::string ext = ExtractPictureExtension(fileName);
    const TGraphicClass* kind = FindPictureFormat(ext);
    if (!kind) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {ext}));
    std::unique_ptr<TGraphic> graphic = kind->Create();
    // OnProgress is looked up at each event, so the picture's current handler receives it rather
    // than the one set when loading started.
    graphic->OnProgress = [this](TGraphic& sender, TProgressStage stage, int percent, bool redraw,
                                 const TRect& rect, const std::string& message) {
        if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
    };
    graphic->LoadFromFile(fileName);  // on error the new graphic dies here; ours stays
    SetGraphic(std::move(graphic));
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    // Changes in the held graphic surface as the picture's own OnChange.
    if (graphic_) graphic_->OnChange = [this](TGraphic&) { Changed(); };
    Changed();
}

void TPicture::Changed() {
    // Nothing is reported while no graphic is held, so SetGraphic(nullptr) raises no event.
    if (OnChange && graphic_) OnChange(*graphic_);
}

}  // namespace zelvora

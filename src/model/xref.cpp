/*
 * Finds the drawing files that external references name, loads them into databases of their own
 * and hangs the result in blocks of the referring drawing. PrepareXrefBlock resolves the path,
 * then looks for the same file among the loads in progress and in the parent databases before it
 * starts a new load through the loader registered for the extension. A load can lead back here for
 * nested references, so a per-thread loading list and depth counter limit the nesting and let
 * circular references share one database. The loader table is common to all threads and guarded by
 * one mutex.
 */
#include "model/xref.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/inserts.h"
#include "model/iterate.h"
#include "model/layouts.h"

namespace plotwright {

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 give where char is signed.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

// Loaders by extension. Registration happens at start-up; lookups may come
// from any conversion thread.
std::mutex& LoaderLock() {
  // A function-local static is built on first use, so loaders can be registered from static
  // initialisers in any order.
  static std::mutex m;
  return m;
}
std::map<std::string, TsgDrawingLoader>& Loaders() {
  static std::map<std::string, TsgDrawingLoader> loaders;
  return loaders;
}

// Brings both spellings of an extension to one key: "DXF" and ".dxf" both give ".dxf". An empty
// extension stays empty.
std::string NormalExtension(std::string_view extension) {
  std::string e = LowerAscii(extension);
  if (!e.empty() && e[0] != '.') e.insert(e.begin(), '.');
  return e;
}

// Returns a copy, so the lock is released before the loader runs. A loader that meets a nested
// reference looks up loaders again, and the mutex is not recursive. An unknown extension gives an
// empty function.
TsgDrawingLoader FindLoader(std::string_view extension) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  auto it = Loaders().find(NormalExtension(extension));
  return it == Loaders().end() ? TsgDrawingLoader{} : it->second;
}

// Xrefs whose drawing is being loaded on this thread right now, so that a
// block referring to the same file while it loads shares it.
struct LoadingEntry {
  std::string path;
  // Not owned. It stays valid because the entry is removed before the Load call that added it
  // returns.
  TsgDXFXref* xref;
};
thread_local std::vector<LoadingEntry> tLoading;
thread_local int tLoadDepth = 0;

// Compares canonical paths, so "a/../b.dwg" and "b.dwg" match and symbolic links are followed. The
// plain text decides when either path cannot be made canonical. An empty path matches nothing, not
// even another empty one.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(fs::path(a), ec1);
  const fs::path cb = fs::weakly_canonical(fs::path(b), ec2);
  if (!ec1 && !ec2) return ca == cb;
  return a == b;
}

// Rebuilds the full path from DrawingFolder and the bare file name, because Load stores just the
// name in FileName and puts the folder first in SearchPaths.
std::string OwnPath(const TsgDXFConverter& c) {
  if (c.FileName.empty()) return {};
  const std::string folder = DrawingFolder(c);
  if (folder.empty()) return c.FileName;
  return (fs::path(folder) / fs::path(c.FileName).filename()).string();
}

// Scans the blocks section for an xref whose loaded file is the given one. Xrefs without an image
// are passed over, so a failed load is never shared.
TsgDXFXref* FindLoadedXref(TsgDXFConverter* c, const std::string& full) {
  if (!c) return nullptr;
  TsgDXFEntity* blocks = c->SectionByKind(skBlocks);
  if (!blocks) return nullptr;
  for (int i = 0; i < blocks->Count(); ++i) {
    auto* b = dynamic_cast<TsgDXFBlock*>(blocks->Item(i));
    if (!b) continue;
    auto* x = dynamic_cast<TsgDXFXref*>(b->XrefObject());
    if (x && x->Image() && SamePath(x->Image()->FileName(), full)) return x;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loader registry and paths

void RegisterDrawingLoader(std::string_view extension, TsgDrawingLoader loader) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  Loaders()[NormalExtension(extension)] = std::move(loader);
}

void UnregisterDrawingLoader(std::string_view extension) {
  std::lock_guard<std::mutex> lock(LoaderLock());
  Loaders().erase(NormalExtension(extension));
}

bool IsDrawingFormatRegistered(std::string_view extension) {
  return static_cast<bool>(FindLoader(extension));
}

std::string ToForwardSlashes(std::string_view path) {
  std::string r(path);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

// Tries the exact spelling first, then walks the path one component at a time and lists a folder
// just where the exact name is absent. For "/in/Plans/A.DWG" with "/in/plans/a.dwg" on disk,
// "Plans" and "A.DWG" are each matched by a listing. If several entries differ in case alone, the
// first one listed is taken.
std::string FindFileIgnoringCase(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_regular_file(p, ec)) return path;
  fs::path current = p.root_path();
  for (const fs::path& part : p.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current /= part;
      continue;
    }
    fs::path candidate = current / part;
    if (fs::exists(candidate, ec)) {
      current = std::move(candidate);
      continue;
    }
    const fs::path folder = current.empty() ? fs::path(".") : current;
    // An empty current means a relative path whose first component was not found; listing "."
    // would search the process's current directory.
    if (current.empty() || !fs::is_directory(folder, ec)) return {};
    bool found = false;
    const std::string wanted = part.string();
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (SameIgnoringCase(name, wanted)) {
        current = it->path();
        found = true;
        break;
      }
    }
    if (!found) return {};
  }
  // The walk also accepts folders, so the end result must still prove to be a regular file.
  if (!fs::is_regular_file(current, ec)) return {};
  return current.string();
}

// The first search path wins over the folder in FileName; Load relies on this when it puts a
// nested drawing's own folder first.
std::string DrawingFolder(const TsgDXFConverter& converter) {
  if (!converter.SearchPaths.empty()) return converter.SearchPaths.front();
  const fs::path p(converter.FileName);
  if (p.has_parent_path()) return p.parent_path().string();
  return {};
}

// Tries the path as written, then its bare name in baseFolder, then the bare name in the search
// folders in order. On a POSIX system "C:\proj\site.dwg" with base "/in" counts as relative, so it
// is tried as "/in/C:/proj/site.dwg" and then as "/in/site.dwg".
std::string ResolveDrawingPath(std::string_view path, const std::string& baseFolder,
                               const std::vector<std::string>& searchFolders) {
  const std::string p = ToForwardSlashes(path);
  // The slashes are already converted, so this one test covers both "//" and "\\" network paths.
  if (p.empty() || p.starts_with("//")) return {};
  auto probe = [&](const std::string& candidate, const std::string& folder) -> std::string {
    fs::path cp(candidate);
    if (cp.is_relative()) {
      // Relative names are taken from a known folder only, never from the
      // process's current directory.
      if (folder.empty()) return {};
      cp = fs::path(ToForwardSlashes(folder)) / cp;
    }
    if (cp.has_extension()) return FindFileIgnoringCase(cp.string());
    for (const char* ext : {".dwg", ".dxf"}) {
      if (!IsDrawingFormatRegistered(ext)) continue;
      std::string r = FindFileIgnoringCase(cp.string() + ext);
      if (!r.empty()) return r;
    }
    return {};
  };
  std::string r = probe(p, baseFolder);
  if (!r.empty()) return r;
  const std::string name = fs::path(p).filename().string();
  if (name.empty()) return {};
  r = probe(name, baseFolder);
  if (!r.empty()) return r;
  for (const std::string& folder : searchFolders) {
    if (folder.empty()) continue;
    r = probe(name, folder);
    if (!r.empty()) return r;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Xref object

TsgDXFXref::TsgDXFXref() = default;

TsgDXFXref::~TsgDXFXref() {
  // The database may live on through other xrefs that share it, so its back pointer must not keep
  // pointing here. It is cleared only while it still names this object; a sharing copy that dies
  // leaves the real owner in place.
  if (image_ && image_->Converter() && image_->Converter()->XrefOwner() == this)
    image_->Converter()->SetXrefOwner(nullptr);
}

TsgDXFConverter* TsgDXFXref::XrefConverter() const {
  return image_ ? image_->Converter() : nullptr;
}

void TsgDXFXref::SetImage(std::unique_ptr<TsgXrefImage> image) { image_ = std::move(image); }

// Copies the image record, not the drawing: both xrefs then refer to the same database, and its
// XrefOwner remains as it was.
void TsgDXFXref::ShareFrom(const TsgDXFXref& source) {
  image_ = source.image_ ? std::make_unique<TsgXrefImage>(*source.image_) : nullptr;
  path_ = source.path_;
  box_ = source.box_;
  SetName(source.Name());
}

// Any earlier image is dropped first, so a failure at any later step leaves none. A null database
// is allowed; relative paths then have no base folder. Empty searchFolders fall back to the
// database's own.
bool TsgDXFXref::Load(TsgDXFConverter* database, const std::string& path,
                      const std::vector<std::string>& searchFolders) {
  image_.reset();
  // Counts loads running inside one another on this thread: 16 may be nested, and the next one is
  // refused.
  if (tLoadDepth >= kMaxLoadDepth) return false;
  const std::string base = database ? DrawingFolder(*database) : std::string();
  const std::vector<std::string>& folders =
      (searchFolders.empty() && database) ? database->SearchPaths : searchFolders;
  const std::string full = ResolveDrawingPath(path, base, folders);
  if (full.empty()) return false;
  const fs::path fp(full);
  TsgDrawingLoader loader = FindLoader(fp.extension().string());
  if (!loader) return false;

  TsgConverterRef ref = TsgConverterRef::Adopt(new TsgDXFConverter());
  TsgDXFConverter& db = *ref;
  // Owner and parent are set before the loader runs, because PrepareXrefBlock uses the owner to
  // skip overlays and climbs the parents to find drawings already loaded.
  db.SetXrefOwner(this);
  db.SetParent(database);
  db.FileName = fp.filename().string();
  // The file's own folder must come first, since DrawingFolder returns the front entry and nested
  // relative paths resolve against it.
  db.SearchPaths.push_back(fp.parent_path().string());
  if (database)
    for (const std::string& f : database->SearchPaths)
      if (f != db.SearchPaths.front()) db.SearchPaths.push_back(f);

  // The image is in place while the file loads, so that blocks referring to
  // the same file meanwhile share this drawing.
  image_ = std::make_unique<TsgXrefImage>(std::move(ref), full);
  tLoading.push_back({full, this});
  ++tLoadDepth;
  // Undoes the depth count and the list entry on every way out, including an exception, so that no
  // entry is left pointing at a finished load.
  struct Leave {
    ~Leave() {
      --tLoadDepth;
      tLoading.pop_back();
    }
  } leave;
  try {
    loader(db, full);
  } catch (...) {
    // A reference that cannot be read leaves an empty reference; the
    // referring drawing still loads.
    image_.reset();
    return false;
  }
  // Keeps the path as the caller wrote it; the resolved one is in the image. The name is the file
  // name without extension: "/in/Site.dwg" gives "Site".
  path_ = path;
  SetName(fp.stem().string());
  return true;
}

void TsgDXFXref::Prepare(TsgDXFConverter* converter) {
  TsgDXFOwneredItem::Prepare(converter);
  // Reset first, so an xref without a drawing reports an empty box rather than a stale one.
  box_ = EmptyBox;
  TsgDXFConverter* db = XrefConverter();
  if (!db) return;
  if (converter && db != converter) {
    db->SetParent(converter);
    if (converter->PartsInSpline() != db->PartsInSpline())
      db->SetPartsInSpline(converter->PartsInSpline());
    if (converter->PartsInCircle() != db->PartsInCircle())
      db->SetPartsInCircle(converter->PartsInCircle());
  }
  if (TsgDXFLayout* model = db->LayoutAt(0)) box_ = model->GetBox();
}

// OnEnter may refuse the descent by returning false, yet OnLeave is still called, so the two
// callbacks stay paired.
void TsgDXFXref::Iterate(TsgDXFConverter* converter, TsgCADIterate& params) {
  TsgDXFConverter* db = XrefConverter();
  const bool descend = params.OnEnter ? params.OnEnter(*this) : true;
  if (descend && db && db != converter &&
      std::find(drawing_.begin(), drawing_.end(), db) == drawing_.end()) {
    drawing_.push_back(db);
    TsgIterateStateScope scope(converter, params);
    // The database can be shared by several xrefs and can be reached again while it is drawn, so
    // its matrix is put back afterwards, even when a callback throws.
    const TFMatrix savedMatrix = db->CurrentMatrix;
    struct Leave {
      TsgDXFXref* self;
      TsgDXFConverter* db;
      TFMatrix matrix;
      ~Leave() {
        db->CurrentMatrix = matrix;
        self->drawing_.pop_back();
      }
    } leave{this, db, savedMatrix};
    // The external drawing continues from the referring drawing's current transformation, or from
    // the one in params when there is no converter.
    db->CurrentMatrix = converter ? converter->CurrentMatrix : params.Matrix;
    params.ByBlockColor = ByLayerColor;
    IterateBlock(db, db->ModelSpaceBlock(), params);
  }
  if (params.OnLeave) params.OnLeave(*this);
}

// ---------------------------------------------------------------------------
// Xref blocks

void PrepareXrefBlock(TsgDXFBlock* block, TsgDXFConverter* converter) {
  if (!block || !converter || block->XrefPath().empty()) return;
  const std::uint32_t flags = block->Flags();
  if (!(flags & (kBlockXref | kBlockXrefResolved))) return;
  // Overlays are not followed from a drawing that is itself referenced.
  if ((flags & kBlockOverlay) && converter->XrefOwner()) return;
  // A block that already carries a loaded drawing keeps it.
  if (auto* own = dynamic_cast<TsgDXFXref*>(block->XrefObject()); own && own->Image()) return;

  // Resolved here as well as in Load, because the checks for self-reference and for drawings
  // already loaded need the full path before anything is read.
  const std::string full =
      ResolveDrawingPath(block->XrefPath(), DrawingFolder(*converter), converter->SearchPaths);
  // A block that refers to its own drawing is left untouched, children included.
  if (!full.empty() && SamePath(full, OwnPath(*converter))) return;

  TsgDXFXref* found = nullptr;
  if (!full.empty()) {
    // Loads in progress are searched first and newest first: their xref joins a block only after
    // Load returns, so FindLoadedXref cannot see them yet.
    for (auto it = tLoading.rbegin(); it != tLoading.rend() && !found; ++it)
      if (SamePath(it->path, full)) found = it->xref;
    // Limits the climb to 64 databases, so it ends even if the parent links form a loop.
    int guard = 0;
    for (TsgDXFConverter* c = converter; c && !found && guard < 64; c = c->Parent(), ++guard)
      found = FindLoadedXref(c, full);
  }
  if (found) {
    auto copy = std::make_unique<TsgDXFXref>();
    copy->ShareFrom(*found);
    if (!copy->Image()) return;
    block->ClearChildren(true);
    // The raw pointer is taken before the move, because the block owns the xref afterwards and
    // SetXrefObject needs its address.
    TsgDXFXref* raw = copy.get();
    TsgEntityPtr child = std::move(copy);
    if (block->Add(child) >= 0) block->SetXrefObject(raw);
    return;
  }
  // The top drawing need not have come through Load, so it may be missing from the loading list.
  // If A refers to B and B back to A, this stops A from being read a second time.
  if (!full.empty() && SamePath(full, OwnPath(*converter->TopConverter()))) return;

  // Emptied before the load, so a failure leaves a block without children, without an xref object
  // and with its base point at zero.
  block->ClearChildren(true);
  block->SetXrefObject(nullptr);
  block->SetBasePoint(ZeroPoint);
  auto xref = std::make_unique<TsgDXFXref>();
  xref->SetConverter(converter);
  if (!xref->Load(converter, block->XrefPath(), converter->SearchPaths)) return;
  TsgDXFXref* raw = xref.get();
  TsgEntityPtr child = std::move(xref);
  if (block->Add(child) < 0) return;
  block->SetXrefObject(raw);
  converter->LoadEntity(raw);
}

// Builds xref, block and insert, with each raw pointer saved before its owner is moved away.
// Returns null when there is no target block or it refuses the insert; the block may already be in
// the blocks section by then. A null image is accepted and gives an xref without a drawing.
TsgDXFInsert* AddXrefInsert(TsgDXFConverter& database, std::unique_ptr<TsgXrefImage> image,
                            const std::string& path, TsgDXFLayout* layout, double rotation,
                            const TFPoint& scale, const TFPoint& point) {
  auto xref = std::make_unique<TsgDXFXref>();
  xref->SetConverter(&database);
  auto insert = std::make_unique<TsgDXFInsertXRef>();
  auto block = std::make_unique<TsgDXFBlock>();
  TsgDXFLayer* layer = database.LayerByName(database.Header().CLayer);
  insert->SetLayer(layer);
  block->SetLayer(layer);
  xref->SetLayer(layer);
  database.EntityCreated(insert.get());
  database.EntityCreated(block.get());
  database.EntityCreated(xref.get());
  // Must come before SetImage, which moves the image away and leaves this pointer null.
  if (image && image->Converter()) {
    image->Converter()->SetParent(&database);
    image->Converter()->SetXrefOwner(xref.get());
  }
  xref->SetImage(std::move(image));
  xref->SetName(path);
  xref->SetPath(path);
  database.LoadEntity(xref.get());

  TsgDXFXref* rawXref = xref.get();
  // The slashes are converted first so that the stem is found in Windows paths: "C:\in\Site.dwg"
  // names the block "Site".
  block->SetName(fs::path(ToForwardSlashes(path)).stem().string());
  TsgEntityPtr xrefChild = std::move(xref);
  block->Add(xrefChild);
  block->SetXrefObject(rawXref);
  block->SetXrefPath(path);
  block->SetFlags(kBlockXref);

  insert->SetPoint(point);
  insert->SetScale(scale);
  insert->SetRotation(rotation);
  insert->SetBlock(block.get());
  TsgDXFBlock* rawBlock = block.get();
  database.LoadEntity(rawBlock);
  database.LoadEntity(insert.get());

  if (TsgDXFEntity* blocks = database.SectionByKind(skBlocks)) {
    TsgEntityPtr b = std::move(block);
    blocks->Add(b);
  }
  TsgDXFInsert* rawInsert = insert.get();
  TsgDXFBlock* target = layout ? layout->Block() : database.ModelSpaceBlock();
  if (!target) return nullptr;
  TsgEntityPtr i = std::move(insert);
  if (target->Add(i) < 0) return nullptr;
  // Loaded last, once the insert is in the layout's block; without a given layout, layout 0 stands
  // for model space.
  if (TsgDXFLayout* l = layout ? layout : database.LayoutAt(0)) database.LoadEntity(l);
  return rawInsert;
}

}  // namespace plotwright

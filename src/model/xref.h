// External references: a block whose content comes from another drawing
// file, loaded into a database of its own through the loader registered for
// the file's extension (the DXF and DWG readers register theirs).
//
// Paths inside drawings are Windows paths: "\" becomes "/", and files are
// found case-insensitively, relative to the referring drawing's folder. The
// process's current directory is never used or changed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/converter.h"
#include "model/entity.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFInsert;

// Fills target from the drawing file at path (already resolved); raises on
// failure. Registered per lower-case extension with its dot (".dxf").
using TsgDrawingLoader = std::function<void(TsgDXFConverter& target, const std::string& path)>;
void RegisterDrawingLoader(std::string_view extension, TsgDrawingLoader loader);
void UnregisterDrawingLoader(std::string_view extension);
bool IsDrawingFormatRegistered(std::string_view extension);

// "\" -> "/".
std::string ToForwardSlashes(std::string_view path);
// The existing file at path, matching every component without regard to
// letter case when the exact spelling does not exist; "" when none.
std::string FindFileIgnoringCase(const std::string& path);
// Resolves a referenced drawing: the path itself (relative to baseFolder),
// with ".dwg" then ".dxf" added when it has no extension (only formats that
// are registered), then its file name alone, in every search folder, and in
// baseFolder. Paths starting with "//" or "\\" are never probed. "" when
// nothing exists.
std::string ResolveDrawingPath(std::string_view path, const std::string& baseFolder,
                               const std::vector<std::string>& searchFolders);
// Folder of a database's own drawing ("" when unknown).
std::string DrawingFolder(const TsgDXFConverter& converter);

// The loaded drawing of an external reference: a shared database.
class TsgXrefImage {
 public:
  TsgXrefImage() = default;
  TsgXrefImage(TsgConverterRef converter, std::string fileName)
      : converter_(std::move(converter)), fileName_(std::move(fileName)) {}
  TsgDXFConverter* Converter() const { return converter_.get(); }
  const TsgConverterRef& ConverterRef() const { return converter_; }
  // Full name of the loaded file.
  const std::string& FileName() const { return fileName_; }

 private:
  TsgConverterRef converter_;
  std::string fileName_;
};

class TsgDXFXref : public TsgDXFOwneredItem {
 public:
  TsgDXFXref();
  ~TsgDXFXref() override;
  const char* ClassName() const override { return "TsgDXFXref"; }
  TsgCADEntityKind Kind() const override { return ceXRef; }
  bool IsDrawable() const override { return true; }

  // Finds and loads the drawing; false (and no image) when the file is
  // missing, of an unregistered format, or fails to load.
  bool Load(TsgDXFConverter* database, const std::string& path,
            const std::vector<std::string>& searchFolders);
  // Shares the loaded drawing of another xref object.
  void ShareFrom(const TsgDXFXref& source);
  // Takes a drawing loaded elsewhere.
  void SetImage(std::unique_ptr<TsgXrefImage> image);

  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  TsgXrefImage* Image() const { return image_.get(); }
  TsgDXFConverter* XrefConverter() const override;
  TFRect GetBox() const override { return box_; }

  // Box of the external model layout; passes curve resolution on.
  void Prepare(TsgDXFConverter* converter) override;
  // Draws the external model space with the current state; a database that
  // is already being drawn through this xref is skipped.
  void Iterate(TsgDXFConverter* converter, TsgCADIterate& params) override;

  // Largest nesting of external drawings loaded inside one another.
  static constexpr int kMaxLoadDepth = 16;

 private:
  std::vector<TsgDXFConverter*> drawing_;
  std::unique_ptr<TsgXrefImage> image_;
  TFRect box_ = EmptyBox;
  std::string path_;
};

// The xref step of preparing an external-reference block: share a drawing
// already loaded for the same file, or load it; a file that cannot be found
// or loaded leaves the block empty without an xref object.
void PrepareXrefBlock(TsgDXFBlock* block, TsgDXFConverter* converter);

// Attaches a whole loaded drawing as an external reference: an xref object,
// a block named after the file and an insert in the layout's block (model
// space without layout).
TsgDXFInsert* AddXrefInsert(TsgDXFConverter& database, std::unique_ptr<TsgXrefImage> image,
                            const std::string& path, TsgDXFLayout* layout, double rotation,
                            const TFPoint& scale, const TFPoint& point);

}  // namespace plotwright

#include "dxf/dxf_loader.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "dxf/dxf_error.h"
#include "dxf/dxf_records.h"
#include "dxf/dxf_tokenizer.h"
#include "kernel/file_bytes.h"
#include "model/converter.h"
#include "model/groups.h"

namespace plotwright {

namespace {

// "DXF read error on line %d: %s\r\n%s" with the value where reading stopped.
std::string ReadErrorMessage(const TdxfReader& reader, const char* what) {
  std::string value(reader.StringValue().substr(0, 256));
  std::string message = "DXF read error on line " + std::to_string(reader.LineCount()) + ": ";
  message += value;
  message += "\r\n";
  message += what;
  return message;
}

}  // namespace

TdxfLoadResult LoadDxfFromMemory(TsgDXFConverter& converter, std::vector<char> bytes,
                                 const std::atomic<bool>* stop) {
  std::unique_ptr<TdxfReader> reader = CreateDxfReader(std::move(bytes));
  reader->SetStopFlag(stop);
  TdxfLoadResult result;
  result.Binary = reader->IsBinary();

  converter.Clear();
  converter.BeginLoad(nullptr);
  TdxfLoader loader(*reader, converter);
  bool ended = false;
  try {
    std::unique_ptr<TdxfObject> main = CreateDxfMainReader(loader);
    try {
      main->Load(loader);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw EdxfError(ReadErrorMessage(*reader, e.what()));
    }
    main.reset();
    // The file's bytes are not needed past this point: freeing them before
    // the post-load steps, which build derived geometry, lowers the peak.
    // Nothing read keeps views into them.
    result.Comments = reader->Comments();
    reader.reset();

    TsgDXFEntity* objects = converter.SectionByKind(skObjects);
    if (!loader.ObjectsRead && objects != nullptr) {
      auto root = std::make_unique<TsgDXFDictionary>();
      root->SetName("DICTIONARY");
      TsgEntityPtr object = std::move(root);
      objects->Insert(0, object);
    }
    converter.EnsureSectionLinks();
    RunDxfPostLoad(loader);
    converter.EndLoad(nullptr);
    ended = true;
    converter.ResolveReferences();
    // Resolving orders LTYPE and LAYER by handle; the defaults go first again.
    OrderDxfDefaultRecords(loader);
    converter.LoadAll();
    converter.SortDrawOrder();
  } catch (...) {
    // The drawing stays consistent with what was read.
    if (!ended) {
      try {
        converter.EndLoad(nullptr);
        converter.SortDrawOrder();
      } catch (...) {
      }
    }
    throw;
  }
  return result;
}

TdxfLoadResult LoadDxfFromMemory(TsgDXFConverter& converter, std::span<const std::uint8_t> bytes,
                                 const std::atomic<bool>* stop) {
  // Room for the reader's line-end padding, so the copy is the only one.
  std::vector<char> buffer;
  buffer.reserve(bytes.size() + kDxfBufferPadding);
  buffer.assign(bytes.begin(), bytes.end());
  return LoadDxfFromMemory(converter, std::move(buffer), stop);
}

TdxfLoadResult LoadDxfFromFile(TsgDXFConverter& converter, const std::string& path,
                               const std::atomic<bool>* stop) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EdxfError("Cannot open file \"" + path + "\"");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<char> bytes;
  if (size > 0 && !ReadStreamBytes(in, static_cast<size_t>(size), kDxfBufferPadding, bytes))
    throw EdxfError("Cannot read file \"" + path + "\"");
  const std::string::size_type slash = path.find_last_of('/');
  converter.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
  return LoadDxfFromMemory(converter, std::move(bytes), stop);
}

}  // namespace plotwright

#include <unistd.h>

#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <system_error>

#include "batch/batch_error.h"
#include "batch/batch_run.h"
#include "batch/product.h"

namespace plotwright {

namespace fs = std::filesystem;

namespace {

// The optional content groups (layers) of every document, merged by name into
// the combined one: the first group of a name stands for all of that name,
// pages that used another are pointed at it, and the catalog lists each name
// once, in the order the documents bring them.
void MergeLayerGroups(QPDF& combined, const std::vector<QPDF*>& documents) {
  std::vector<QPDFObjectHandle> groups;
  std::map<std::string, QPDFObjectHandle> by_name;
  std::map<QPDFObjGen, QPDFObjectHandle> replace;
  for (QPDF* document : documents) {
    QPDFObjectHandle properties = document->getRoot().getKey("/OCProperties");
    if (!properties.isDictionary()) continue;
    QPDFObjectHandle list = properties.getKey("/OCGs");
    if (!list.isArray()) continue;
    for (int i = 0; i < list.getArrayNItems(); ++i) {
      QPDFObjectHandle group = list.getArrayItem(i);
      if (!group.isIndirect() || !group.isDictionary()) continue;
      if (document != &combined) group = combined.copyForeignObject(group);
      QPDFObjectHandle name_object = group.getKey("/Name");
      const std::string name = name_object.isString() ? name_object.getUTF8Value() : "";
      auto [it, added] = by_name.emplace(name, group);
      if (added) {
        groups.push_back(group);
      } else if (it->second.getObjGen() != group.getObjGen()) {
        replace.emplace(group.getObjGen(), it->second);
      }
    }
  }
  if (groups.empty()) return;
  if (!replace.empty()) {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(combined).getAllPages()) {
      QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
      if (!resources.isDictionary()) continue;
      QPDFObjectHandle properties = resources.getKey("/Properties");
      if (!properties.isDictionary()) continue;
      for (const std::string& key : properties.getKeys()) {
        QPDFObjectHandle value = properties.getKey(key);
        if (!value.isIndirect()) continue;
        auto it = replace.find(value.getObjGen());
        if (it != replace.end()) properties.replaceKey(key, it->second);
      }
    }
  }
  QPDFObjectHandle list = QPDFObjectHandle::newArray(groups);
  QPDFObjectHandle defaults = QPDFObjectHandle::newDictionary();
  defaults.replaceKey("/Order", QPDFObjectHandle::newArray(groups));
  defaults.replaceKey("/ON", QPDFObjectHandle::newArray(groups));
  defaults.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
  QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
  properties.replaceKey("/OCGs", list);
  properties.replaceKey("/D", defaults);
  combined.getRoot().replaceKey("/OCProperties", properties);
}

}  // namespace

void CombinePdfs(const std::vector<fs::path>& inputs, const fs::path& output,
                 const TsgExportParams& params) {
  if (inputs.empty()) throw EBatchError("there is no PDF to combine");
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    throw EBatchError("the folder of the combined PDF does not exist: " + folder.string());
  }

  QPDF combined;
  combined.setSuppressWarnings(true);
  combined.processFile(inputs.front().c_str());

  // Pages taken from the other documents stay tied to them until the write.
  std::vector<std::unique_ptr<QPDF>> sources;
  std::vector<QPDF*> documents{&combined};
  QPDFPageDocumentHelper pages(combined);
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    source->processFile(inputs[i].c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
      pages.addPage(page, false);
    }
    documents.push_back(source.get());
    sources.push_back(std::move(source));
  }
  MergeLayerGroups(combined, documents);
  const bool layered = combined.getRoot().hasKey("/OCProperties");

  QPDFObjectHandle trailer = combined.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = combined.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  const std::string name(kProductName);
  const std::string creator = name + " (" + std::string(kProductWebAddress) + ")";
  const std::string producer = name + " ";
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(params.Title));
  info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(params.Author));
  info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(params.Subject));
  info.replaceKey("/Keywords", QPDFObjectHandle::newUnicodeString(params.Keywords));
  info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator));
  info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));

  // Written beside the target and renamed over it only when complete, so a
  // failure never leaves a truncated file or destroys an earlier one.
  fs::path partial = output;
  partial += ".part" + std::to_string(getpid());
  try {
    QPDFWriter writer(combined, partial.c_str());
    if (layered) writer.setMinimumPDFVersion("1.5");
    writer.write();
  } catch (...) {
    fs::remove(partial, ec);
    throw;
  }
  fs::rename(partial, output, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(partial, ec);
    throw EBatchError("cannot write " + output.string() + ": " + reason);
  }
}

}  // namespace plotwright

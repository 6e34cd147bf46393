/*
 * Joins several PDFs into one with qpdf behind a plain C entry point. The first input is opened as
 * the combined document and the pages of the others are appended to it, so its catalog and trailer
 * are the ones that survive. Layers are then merged by name, the information strings are set and
 * the result is written. The source documents must stay alive until the write ends, and the entry
 * point turns exceptions into a message and a return code.
 */
#include "pdf_merge/pdf_merge.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

namespace plotwright {

namespace {

// The optional content groups (layers) of every document, merged by name into
// the combined one: the first group of a name stands for all of that name,
// pages that used another are pointed at it, and the catalog lists each name
// once, in the order the documents bring them.
void MergeLayerGroups(QPDF& combined, const std::vector<QPDF*>& documents) {
  std::vector<QPDFObjectHandle> groups;
  std::map<std::string, QPDFObjectHandle> by_name;
  // Maps the object id of a duplicate group, as numbered in the combined document, to the group
  // that replaces it.
  std::map<QPDFObjGen, QPDFObjectHandle> replace;
  for (QPDF* document : documents) {
    QPDFObjectHandle properties = document->getRoot().getKey("/OCProperties");
    if (!properties.isDictionary()) continue;
    QPDFObjectHandle list = properties.getKey("/OCGs");
    if (!list.isArray()) continue;
    for (int i = 0; i < list.getArrayNItems(); ++i) {
      QPDFObjectHandle group = list.getArrayItem(i);
      // Groups are told apart by object id, which a direct object does not have.
      if (!group.isIndirect() || !group.isDictionary()) continue;
      // qpdf remembers what it has copied from a document, so this yields the same object that the
      // appended pages already refer to, and the ids in the replace table match theirs.
      if (document != &combined) group = combined.copyForeignObject(group);
      QPDFObjectHandle name_object = group.getKey("/Name");
      const std::string name = name_object.isString() ? name_object.getUTF8Value() : "";
      // emplace keeps an existing entry, so the first group of a name wins. If A brings "Walls"
      // and B brings "Walls" and "Doors", the list becomes A's "Walls" and B's "Doors", and B's
      // "Walls" is mapped to A's.
      auto [it, added] = by_name.emplace(name, group);
      if (added) {
        groups.push_back(group);
      } else if (it->second.getObjGen() != group.getObjGen()) {
        replace.emplace(group.getObjGen(), it->second);
      }
    }
  }
  // Without groups the catalog stays as the first document had it.
  if (groups.empty()) return;
  if (!replace.empty()) {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(combined).getAllPages()) {
      QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources");
      if (!resources.isDictionary()) continue;
      QPDFObjectHandle properties = resources.getKey("/Properties");
      if (!properties.isDictionary()) continue;
      // Page content names a layer through a key in this dictionary, so changing the value under
      // the key redirects the layer while the content stream stays as it is.
      for (const std::string& key : properties.getKeys()) {
        QPDFObjectHandle value = properties.getKey(key);
        if (!value.isIndirect()) continue;
        auto it = replace.find(value.getObjGen());
        if (it != replace.end()) properties.replaceKey(key, it->second);
      }
    }
  }
  // The dictionary is built anew and replaces the first document's, so all merged layers start
  // visible, whatever default state the inputs recorded.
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

// Needs count of at least 1, which the entry point checks, since inputs[0] is opened
// unconditionally. Failures in qpdf leave as exceptions.
void MergePdfs(const char* const* inputs, std::size_t count, const char* output,
               const PlotwrightMergeInfo& info) {
  QPDF combined;
  combined.setSuppressWarnings(true);
  combined.processFile(inputs[0]);

  // Pages taken from the other documents stay tied to them until the write.
  std::vector<std::unique_ptr<QPDF>> sources;
  // The combined document comes first, so its layers lead the order and win over later ones of the
  // same name.
  std::vector<QPDF*> documents{&combined};
  QPDFPageDocumentHelper pages(combined);
  for (std::size_t i = 1; i < count; ++i) {
    // Held by pointer, so the addresses kept in documents stay valid while the sources vector
    // grows.
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    source->processFile(inputs[i]);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
      pages.addPage(page, false);
    }
    documents.push_back(source.get());
    sources.push_back(std::move(source));
  }
  // Must follow the page loop, because the replacement walks the pages of the combined document.
  MergeLayerGroups(combined, documents);
  const bool layered = combined.getRoot().hasKey("/OCProperties");

  QPDFObjectHandle trailer = combined.getTrailer();
  // An existing dictionary is reused, so entries of the first input other than the six below are
  // kept.
  QPDFObjectHandle dictionary = trailer.getKey("/Info");
  if (!dictionary.isDictionary()) {
    dictionary = combined.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", dictionary);
  }
  const std::pair<const char*, const char*> entries[] = {
      {"/Title", info.title},       {"/Author", info.author},   {"/Subject", info.subject},
      {"/Keywords", info.keywords}, {"/Creator", info.creator}, {"/Producer", info.producer}};
  for (const auto& [key, value] : entries) {
    // A null string is written as an empty one, so the first input's own value does not show
    // through.
    dictionary.replaceKey(key, QPDFObjectHandle::newUnicodeString(value != nullptr ? value : ""));
  }

  QPDFWriter writer(combined, output);
  // Optional content came with PDF 1.5. This sets a lower bound, so a higher version is kept.
  if (layered) writer.setMinimumPDFVersion("1.5");
  writer.write();
}

// Cuts the message to fit and always terminates it when there is room for a byte: with error_size
// 8, "unknown error" becomes "unknown". A null or zero-sized buffer is left alone.
void CopyMessage(const char* message, char* error, std::size_t error_size) {
  if (error == nullptr || error_size == 0) return;
  const std::size_t length = std::min(std::strlen(message), error_size - 1);
  std::memcpy(error, message, length);
  error[length] = '\0';
}

}  // namespace
}  // namespace plotwright

// Returns 0 on success and 1 on failure. The arguments are checked before use, and an exception
// without text still gives a message.
extern "C" __attribute__((visibility("default"))) int plotwright_merge_pdfs(
    const char* const* inputs, std::size_t count, const char* output,
    const PlotwrightMergeInfo* info, char* error, std::size_t error_size) {
  // Nothing may be thrown across the module boundary: every failure becomes
  // the message.
  try {
    if (inputs == nullptr || count == 0 || output == nullptr || info == nullptr) {
      plotwright::CopyMessage("there is no PDF to combine", error, error_size);
      return 1;
    }
    plotwright::MergePdfs(inputs, count, output, *info);
    return 0;
  } catch (const std::exception& e) {
    const char* what = e.what();
    plotwright::CopyMessage(what != nullptr && *what != '\0' ? what : "unknown error", error,
                            error_size);
  } catch (...) {
    plotwright::CopyMessage("unknown error", error, error_size);
  }
  return 1;
}

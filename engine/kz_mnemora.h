// KZMnemora: one base, a two-class variable-order byte-context model. A base is
// made in memory for a training run (mode 'i': it grows while it learns, over
// several passes, until it is finished) or opened from its three saved files
// through the mapping registry (mode 'w': frozen; relearning changes the files).
// The base owns its header, node store and histogram.
//
// Not safe for concurrent use. Every failure is a standard exception; a failed
// construction has released whatever it made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/kz_format.h"
#include "engine/kz_hist.h"
#include "engine/kz_neurons.h"
#include "engine/kz_rules.h"

class KZMnemora {
 public:
  // A new growing base in private memory (kz_mnemora.cpp).
  explicit KZMnemora(const KZRules& rules);
  // Opens the saved base dir/baseName (mode 'w' only). The files are checked
  // before they are trusted; damaged files throw and are released
  // (kz_base_file.cpp).
  KZMnemora(const char* dir, const char* baseName, char mode, const KZRules& rules);
  ~KZMnemora();
  KZMnemora(const KZMnemora&) = delete;
  KZMnemora& operator=(const KZMnemora&) = delete;

  // Learns (or unlearns, with a floor of 0) one prepared text.
  void Learn(const std::uint8_t* text, std::uint32_t length, bool isSpam, bool unlearn);
  void NextPass();
  std::uint32_t NodeCount() const { return nodeStore_->SlotsUsed(); }
  // True for spam; writes both scores. Throws for an empty text.
  bool Classify(const std::uint8_t* text, std::uint32_t length, float* spamScore, float* nonSpamScore) const;

  // Prunes, freezes and lays out the base anew (kz_finish.cpp).
  void Finish();
  bool Finished() const { return finished_; }

  // Writes ".kzn", ".kzs" and ".kzd" (each with suffix appended), in that order.
  void Save(const char* dir, const char* baseName, const char* suffix = "") const;
  // After finishing: the header's capacity becomes the slots in use.
  void Reload(const char* dir, const char* baseName);

  char Mode() const { return mode_; }
  // The directory an opened base came from; empty for a base made in memory.
  const std::string& Directory() const { return directory_; }
  KZDBHdr& Header() { return *header_; }
  const KZDBHdr& Header() const { return *header_; }
  KZNeurons& NodeStore() { return *nodeStore_; }
  KZHist& Histogram() { return *histogram_; }

 private:
  char mode_ = 'i';
  bool mapped_ = false;
  bool finished_ = false;
  std::unique_ptr<KZDBHdr> ownHeader_;
  KZDBHdr* header_ = nullptr;
  std::unique_ptr<KZNeurons> nodeStore_;
  std::unique_ptr<KZHist> histogram_;
  std::string directory_;
  std::string baseName_;
};

#pragma once
// The files of a set that an output a job writes beside it (a saved check report, an address
// list) must never replace: the index, or the piece carrying it; every piece the index names, where
// the job finds it or would find it; and the source file, beside the index under the name the
// index gives it.
#include <string>
#include <vector>

#include "join/JoinTypes.h"
#include "platform/FileUtil.h"

namespace plova {

class SetOwnFiles {
 public:
  // The files of the set of a job on jobPath (an index, or a piece with its index embedded),
  // pieces looked for as search says, and any file bearing one of pieceNames (a report's). An
  // index that cannot be read gives the job's file alone.
  static SetOwnFiles OfJob(const std::string& jobPath, PieceSearch search,
                           std::vector<std::string> pieceNames = {});
  // For an output made from a saved report, which names pieces but not where they lie: any file
  // bearing one of pieceNames, wherever it is, and the files at paths.
  static SetOwnFiles OfNames(const std::vector<std::string>& pieceNames,
                             const std::vector<std::string>& paths);

  // Whether writing path would replace one of them, or put a file the piece search would take for
  // a piece: path is one of their files (the same file, a link to it not followed), names one of
  // them, bears a piece's name in the index's folder or below it, or is an index of any set.
  bool Holds(const std::string& path) const;

 private:
  void Add(const std::string& path);

  std::vector<FileId> ids_;
  std::vector<std::string> paths_;       // with the folder resolved, as ResolvedPath gives them
  std::vector<std::string> names_;       // any file of these names
  std::string tree_;                     // the index's folder, resolved, ending in "/"
  std::vector<std::string> pieceNames_;  // of the index: no file of these names below tree_
};

}  // namespace plova

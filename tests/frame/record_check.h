// The parameter record of an operation against its template: the host lays
// a record out from the template (members, kinds, offsets); the record the
// operation declares must have those members, named by the record rules,
// of the C++ type of each kind, at the same offsets, and the same size.
//
// Names: a flag /X gives XFlagEncountered, its values by their template
// names (a bare dataFolderRef: XFolder), then XFlagParamsSet[n]; a keyword K
// gives KKeyEncountered, its values, KKeyParamsSet[n]; a main parameter P
// gives PEncountered, P, PParamsSet[1]; last calledFromFunction and
// calledFromMacro. Types: number double, string Handle, wave waveHndl,
// waveRange WaveRange, DataFolderAndName DataFolderAndName, dataFolderRef
// DataFolderHandle, indicators int or int[n].
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvo::test {

// One member of a compiled record.
struct RecordField {
    const char* name;
    const char* type;   // as declared: "double", "int[2]", ...
    size_t offset;
    size_t size;
};

struct RecordEntry {
    const char* source;     // the operation file
    const char* templateText;
    size_t size;
    std::vector<RecordField> fields;
};

// Every operation's template and record, from the operation sources.
const std::vector<RecordEntry>& recordTable();

// "" when the record fits the template, else what differs first (the
// member, what the template asks and what the record has).
std::string checkRecord(const RecordEntry& entry);

}  // namespace orvo::test

#pragma once

// The result files of a conversion: the output base name, the speed text
// both files share, the ".nav" track file and the wind forecast XML file.

#include "textfile.h"
#include "windgrid.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zef {

// A stored speed in knots as the result files print it: snapped to a whole
// multiple of 0.54 knots (an exact half to the even multiple), then to the
// nearest tenth, with one decimal and "." whatever the locale.
std::string speedText(float knots);
// The number speedText shows, for what is judged from the speed a user
// reads (a point's Beaufort force, a barb's feathers).
double writtenKnots(float knots);

// NAMEFILE: separator, "temp", separator, DATE_REF[0], "_" and the corners of
// the grid north, west, south, east ("50N10W40N5E"). The result files are
// S + NAMEFILE + ".nav" and S + NAMEFILE + ".XML". With a slot, the same
// name for what shows that slot alone (its picture): DATE_REF[slot] in
// place of DATE_REF[0].
std::string outputBaseName(const WindGrid &grid, std::size_t slot = 0);

// One six-line track block per grid point, forecast slot 0 only, column by
// column from east to west, each column from north to south. Replaced
// atomically. Formatted in pieces on `threads` threads (0: conversionThreads
// for the grid) and written in order.
void writeNavFile(const Path &path, const WindGrid &grid, unsigned threads = 0);

// The WINDFORECAST file: one GRID element per filled slot, its points in the
// order of the track file. Replaced atomically, and formatted as the track
// file is.
void writeXmlFile(const Path &path, const WindGrid &grid, unsigned threads = 0);

// The pair of result files of one conversion.
struct ResultFiles {
    Path nav; // S + NAMEFILE + ".nav"
    Path xml; // S + NAMEFILE + ".XML"
    friend bool operator==(const ResultFiles &, const ResultFiles &) = default;
};
ResultFiles resultFiles(const std::string &S, const WindGrid &grid);

// What a conversion wrote, in one line: "Wrote NAME.nav and NAME.XML in
// FOLDER: 15 slots, Tue 29 Dec 09:00 to Tue 5 Jan 09:00 UTC".
std::string writtenLine(const ResultFiles &files, const WindGrid &grid);

// Both result files, the ".nav" first (`navWritten` is called once it is
// complete), then the XML. Each is completed in a temporary file, and the
// targets are replaced only when both are: after an error the two are as
// they were before, never one new and one old.
void writeResultFiles(const ResultFiles &files, const WindGrid &grid,
                      const std::function<void()> &navWritten = {});

// The result files made slot by slot, as the value pass fills the slots, so
// that they are written while the table is read: a thread of their own
// formats and writes each slot's GRID element (and with slot 0 the whole
// ".nav") into temporary files, beside the value pass's check file, and
// another starts their disk writes as they grow, so that the rename that
// replaces a target has little left to flush.
// commit() replaces the pair as writeResultFiles does; without it, both
// targets stay as they were.
class ResultWriter final : public SlotOutput {
public:
    // The pair S + NAMEFILE + ".nav" and ".XML", named once slot 0 is.
    explicit ResultWriter(std::string S);
    // The pair given.
    explicit ResultWriter(ResultFiles files);
    ~ResultWriter() override;
    ResultWriter(const ResultWriter &) = delete;
    ResultWriter &operator=(const ResultWriter &) = delete;

    // Hands the slot to the writing thread, which opens both temporaries at
    // slot 0. An error there does not stop the value pass: the table's own
    // errors come first, and its check file is written whole. commit()
    // raises it.
    void slotFilled(const WindGrid &grid, std::size_t d) override;
    // Waits until the slots handed on are written (dropped, unless whole).
    void finish(bool whole) override;
    // After a whole value pass that filled a slot: completes both files and
    // replaces the targets together, or raises the first error met while
    // writing them.
    ResultFiles commit();

private:
    struct Texts;     // the XML lines' ready texts for the grid
    struct Writeback; // a thread that starts the disk writes of both files

    void writeInOrder(const WindGrid &grid);
    void writeSlot(const WindGrid &grid, const Texts &texts, std::size_t d);

    std::string S_;
    std::optional<ResultFiles> files_;
    std::unique_ptr<FileWriter> nav_;
    std::unique_ptr<FileWriter> xml_;
    std::unique_ptr<Writeback> writeback_; // ended before the files are

    // The slots on their way to the writing thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> queue_;
    bool closing_ = false;
    bool dropping_ = false;
    std::exception_ptr failed_;
    std::thread writer_;
};

} // namespace zef

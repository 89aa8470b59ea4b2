// Writes every registered GRIB fixture and the sample forecast for the
// comparison of two degrib builds (scripts/degrib-compare.sh):
// FOLDER/NAME/ holds a fixture's files and temp/pntfile.txt, the point list
// of its zone as OK writes it; FOLDER/fixtures.txt has one line per fixture,
// its name and its files.
//
//     write_grib_fixtures FOLDER

#include "error.h"
#include "pointlist.h"
#include "registeredfixtures.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void writeBytes(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    if (!out.write(bytes.data(), std::streamsize(bytes.size())).flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // An option is never a folder: "--help" once left a folder of that name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: write_grib_fixtures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        std::vector<gribfixture::RegisteredFixture> fixtures = gribfixture::registeredFixtures();
        const std::filesystem::path sample = SAMPLE_GRIB;
        fixtures.push_back({"sample", zef::Zone{.north = 70, .south = 25, .west = -60, .east = 30},
                            [sample] {
                                return std::vector<gribfixture::FixtureFile>{
                                    {sample.filename().string(), readBytes(sample)}};
                            }});
        std::string list;
        for (const gribfixture::RegisteredFixture &fixture : fixtures) {
            const std::filesystem::path S = folder / fixture.name;
            std::filesystem::create_directories(S / "temp");
            zef::writePointList(S.string(), fixture.zone);
            list += fixture.name;
            for (const gribfixture::FixtureFile &file : fixture.files()) {
                writeBytes(S / file.name, file.bytes);
                list += " " + file.name;
            }
            list += "\n";
        }
        writeBytes(folder / "fixtures.txt", list);
    } catch (const zef::Error &e) {
        std::fprintf(stderr, "write_grib_fixtures: %s: %s\n", e.what(), e.path().c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "write_grib_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}

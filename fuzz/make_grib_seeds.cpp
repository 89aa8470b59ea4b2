// Writes the GRIB seeds of the degrib mutation run (mutate_degrib.py) into a
// folder: the files of every registered fixture (degrib/tests/
// registeredfixtures.h), small files of 10 m wind with every grid, packing
// and layout degrib reads, most of them covering the run's zone, 48..44 N and
// 6 W..2 E.
//
//     make_grib_seeds FOLDER

#include "registeredfixtures.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_grib_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        for (const gribfixture::RegisteredFixture &fixture : gribfixture::registeredFixtures()) {
            for (const gribfixture::FixtureFile &file : fixture.files()) {
                const std::string path = folder + "/" + file.name;
                std::ofstream out(path, std::ios::binary);
                if (!out.write(file.bytes.data(), std::streamsize(file.bytes.size())).flush())
                    throw std::runtime_error("cannot write " + path);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_grib_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}

#ifndef QUORVANE_TESTING_DROP_TEST_LINES_H_
#define QUORVANE_TESTING_DROP_TEST_LINES_H_

#include <string>
#include <vector>

// Drop-file lines shared by the unit tests, the fuzz targets and the
// fault-injection test.

// The lines, each ended by CR LF, as a BBS writes a drop file.
inline std::string CrLfFile(const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  return data;
}

// The lines of a file the door wrote. Every line must end in CR LF: text
// after the last CR LF comes back as a line of its own marked "<no CR LF>",
// so that comparing with the expected lines catches it.
inline std::vector<std::string> CrLfLines(const std::string& data) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = data.find("\r\n", pos)) != std::string::npos;
       pos = end + 2) {
    lines.push_back(data.substr(pos, end - pos));
  }
  if (pos < data.size()) lines.push_back(data.substr(pos) + "<no CR LF>");
  return lines;
}

// A DOOR.SYS as a BBS leaves it for a remote caller on COM2 (also the one
// beside a USERINFO.DAT).
inline std::vector<std::string> SampleDoorSys() {
  return {
      "COM2:",           "19200",        "8",
      "3",               "38400",        "Y",
      "N",               "Y",            "N",
      "MARTHA QUILLON",  "BRANDT FALLS, OR",
      "503-555-0142",    "503-555-0199", "OWL7NEST",
      "110",             "42",           "12/31/93",
      "3600",            "60",           "GR",
      "24",              "N",            "1,2,3",
      "2",               "12/31/99",     "117",
      "Z",               "12",           "34",
      "150",             "2048",         "04/01/61",
      "C:\\BBS\\",       "C:\\BBS\\GEN\\", "TOBIAS REN",
      "MQ",              "02:30",        "Y",
      "N",               "Y",            "7",
      "0",               "12/20/93",     "14:05",
      "21:10",           "99",           "3",
      "1200",            "5600",         "Likes puzzles",
      "17",              "4",
  };
}

#endif  // QUORVANE_TESTING_DROP_TEST_LINES_H_

/*
 * Turns the program's arguments into one CommandLine and holds the help texts. parse_command_line
 * looks for help and version first, then hands the rest to the parser of the form named by the
 * first word, or to the full-screen program's own parser. Bad input does not throw here: it comes
 * back as a line whose action is refuse, with the reason in error. The help is put together from
 * one table of forms, either whole or for a single form, and that table is tied to the table of
 * parsers by the forms' names.
 */
#include "app/command_line.h"

#include <initializer_list>
#include <string_view>

#include "app/command_line_words.h"

namespace torvek {

namespace {

// The options of the full-screen program. The one with a second string takes a value, which that
// string describes; the other two count by being present.
constexpr OptionSpec screen_table[] = {
    {"report", "a file name"},
    {"text"},
    {"split"},
};

// Asked for by name, whatever else is on the line, so that a user who got
// the rest wrong can still ask; not after "--", where a word is a name.
bool asks_for(const std::vector<std::string>& args, std::initializer_list<const char*> spellings) {
  // Compares whole words without knowing which options take values, so a --help after --report
  // asks for help too. In "dump --help -- x" it is found; in "dump -- --help" the scan stops
  // before it.
  for (const std::string& a : args) {
    if (a == "--") return false;
    for (const char* s : spellings)
      if (a == s) return true;
  }
  return false;
}

// The one way a refusal is made in this file: the other members keep their defaults, so a caller
// has to look at action before it uses them.
CommandLine refused(std::string error) {
  CommandLine line;
  line.action = Action::refuse;
  line.error = std::move(error);
  return line;
}

// Parses the line of the full-screen program. action keeps its default, run. The options are taken
// out first, and the words left over as names are then read as the LETTER=PATH map, with cwd for
// the default drive.
CommandLine screen_line(const std::vector<std::string>& args, const std::string& cwd) {
  const CommandWords words = split_command_words(args, screen_table);
  if (words.error) return refused(*words.error);
  CommandLine line;
  line.text_only = given(words, "text") != nullptr;
  line.split = given(words, "split") != nullptr;
  if (const GivenOption* report = given(words, "report")) {
    // An empty value, as in --report=, has to be refused here, because an empty report in the
    // CommandLine means that no map is wanted and the option would be dropped in silence.
    if (report->value.empty()) return refused("option --report needs a file name");
    line.report = report->value;
  }
  DriveMapResult parsed = parse_drive_map(words.names, cwd);
  // The map parser's own message is passed on unchanged, so its wording is what the user sees.
  if (!parsed.map) return refused(parsed.error);
  line.map = std::move(*parsed.map);
  return line;
}

// A form's line from its own parser: the options into their member of
// the line, or the parser's refusal.
template <typename Parsed, typename Options>
CommandLine form_line(Parsed parsed, Action action, Options CommandLine::*member) {
  // Works with any parser result that has an options member which tests false on failure, and an
  // error to go with it. The result is taken by value, so that its options can be moved out below.
  if (!parsed.options) return refused(parsed.error);
  CommandLine line;
  line.action = action;
  // The pointer to member picks the field that belongs to the action; the two are passed side by
  // side by each caller and have to match, or the options would sit where nobody looks for that
  // action.
  line.*member = std::move(*parsed.options);
  return line;
}

// The working directory goes unused in this and the next four functions; it is there so that they
// all fit the function pointer in Subcommand.
CommandLine dump_line(const std::vector<std::string>& args, const std::string&) {
  return form_line(parse_dump_options(args), Action::dump, &CommandLine::dump);
}

CommandLine rescue_line(const std::vector<std::string>& args, const std::string&) {
  return form_line(parse_rescue_options(args), Action::rescue, &CommandLine::rescue);
}

CommandLine files_line(const std::vector<std::string>& args, const std::string&) {
  return form_line(parse_files_options(args), Action::files, &CommandLine::files);
}

CommandLine recover_line(const std::vector<std::string>& args, const std::string&) {
  return form_line(parse_recover_options(args), Action::recover, &CommandLine::recover);
}

CommandLine mount_line(const std::vector<std::string>& args, const std::string&) {
  return form_line(parse_mount_options(args), Action::mount, &CommandLine::mount);
}

// The forms named by their first word. Each takes the words after that
// name; a new form adds its line here and its options in a file of its own.
struct Subcommand {
  // Compared whole with the first argument, so neither a shortened name nor one after an option
  // selects the form.
  const char* name;
  CommandLine (*parse)(const std::vector<std::string>& args, const std::string& cwd);
};

// The names here have to equal those in form_helps, since parse_command_line passes them on as
// help_form and help_of looks them up there. A form without a help entry would show the whole help
// instead of its own.
constexpr Subcommand subcommands[] = {
    {"dump", dump_line},
    {"rescue", rescue_line},
    {"files", files_line},
    {"recover", recover_line},
    {"mount", mount_line},
};

}  // namespace

// The order of the tests is the order of precedence: help, version, a named form, the full-screen
// program. "dump --version --help" therefore gives the help of dump, and neither request is held
// up by mistakes elsewhere on the line, as no parser has run yet.
CommandLine parse_command_line(const std::vector<std::string>& args, const std::string& cwd) {
  CommandLine line;
  if (asks_for(args, {"--help", "-h"})) {
    line.action = Action::help;
    // A form's own help where its name comes first.
    for (const Subcommand& sub : subcommands)
      if (!args.empty() && args[0] == sub.name) line.help_form = sub.name;
    // help_form stays empty if the first word is no form: "--help dump" asks for the whole text,
    // "dump --help" for that of dump.
    return line;
  }
  // A form's name makes no difference here: "dump -V" gives the same version line as "-V".
  if (asks_for(args, {"--version", "-V"})) {
    line.action = Action::version;
    return line;
  }
  // The form gets a new vector without its own name: "dump a.img out" passes on "a.img" and "out".
  // The test for empty comes before args[0], which does not exist when the program is started
  // without arguments.
  for (const Subcommand& sub : subcommands)
    if (!args.empty() && args[0] == sub.name) return sub.parse({args.begin() + 1, args.end()}, cwd);
  // Also takes an empty line, which leaves the drive map at its defaults, and a misspelt form
  // name, which is then judged as one of the drive map's names.
  return screen_line(args, cwd);
}

namespace {

// What --help says of each form: its usage line, what it does with its
// options, and its exit statuses. `torvek --help` says all of them,
// `torvek FORM --help` its own; a new form adds its entry here.
struct FormHelp {
  // Doubles as the key for help_of, and is printed in front of --help in the form's own usage.
  const char* name;    // "" for the full-screen program
  // Starts with the form's name again, because it is printed straight after "torvek " without
  // adding name.
  const char* usage;   // after "torvek "
  // Needs a newline at its end: the code that joins the texts adds one more, which makes the blank
  // line between blocks.
  const char* about;   // what it does and its options
  // Needs a newline at its end too; in the full help these texts follow one another with nothing
  // put between them.
  const char* exits;   // its exit statuses
};

// The order here is the order of the full help, which goes through the table three times: for the
// usage lines, the descriptions and the exit statuses. Line breaks are part of the strings, since
// nothing wraps them on the way out.
constexpr FormHelp form_helps[] = {
    {"", "[--report FILE] [--text] [--split] [LETTER=PATH]...",
     "The full-screen program: each LETTER=PATH gives a drive letter A to G a\n"
     "host path:\n"
     "  a disk image file or a block device  a drive that is read by sectors\n"
     "  a directory                          a drive that receives the output files\n"
     "Defaults: C is the current directory and the current drive; A and B are\n"
     "/dev/fd0 and /dev/fd1 when those exist. The read drive is only ever opened\n"
     "read-only.\n"
     "  --report FILE    after every read, write the map of where each sector went\n"
     "  --text           keep only sectors that look like text (both forms)\n"
     "  --split          give each document a file of its own: a new file after a\n"
     "                   sector that ends in NUL padding, and after a skipped one\n",
     "The full-screen program needs a terminal of at least 80x25. Its exit\n"
     "status: 0 when it ends (F6, Esc on the first field, Ctrl-C, SIGTERM, SIGHUP\n"
     "or a terminal that went away), 1 when the terminal cannot be used, 2 for a\n"
     "bad argument (a letter given twice included), no terminal or a terminal\n"
     "that is too small.\n"},
    {"dump", "dump [OPTIONS] SOURCE DIRECTORY",
     "torvek dump: the same read without the screen, for scripts; SOURCE is an\n"
     "image file or a block device, DIRECTORY receives the output files (it is\n"
     "made when only it is missing).\n"
     "  --translate      clear bit 7 of every byte (Read & Translate)\n"
     "  --max-kb N       at most N kilobytes per output file, 1 to 360 (default 360)\n"
     "  --first S        the first sector to read (default 0)\n"
     "  --last S         the last sector to read (default: the disk's own size)\n"
     "  --report FILE    write the map of the read to FILE\n"
     "  --map MAPFILE    read a rescued image through its rescue map: what the map\n"
     "                   does not mark finished is unreadable (default: IMAGE.map\n"
     "                   beside the image, in both forms, where there is one)\n"
     "  --text, --split  as for the full-screen program\n"
     "Progress on standard error while it is a terminal, the summary line on\n"
     "standard output.\n",
     "torvek dump exits with 0 when the read completed, 1 on a failure (one line\n"
     "says what failed and why), 2 on bad usage, 129 after SIGHUP and 130 after\n"
     "SIGINT or SIGTERM (the files keep what was written, the map is written).\n"},
    {"rescue", "rescue [OPTIONS] SOURCE IMAGE [MAPFILE]",
     "torvek rescue: copies a failing disk to IMAGE, the good sectors first: large\n"
     "reads that skip past trouble, then the edges of each bad area sector by\n"
     "sector (trimming), then the rest of them (scraping). MAPFILE (default\n"
     "IMAGE.map) is a GNU ddrescue mapfile, saved every few seconds and at every\n"
     "stop; the same command again resumes where it says. Where SOURCE holds a\n"
     "file system, its metadata is rescued first, then the space its files use,\n"
     "then deleted files in free space, then the rest; the files not whole are\n"
     "named on standard error and in IMAGE.damaged, as torvek files lists them.\n"
     "  --no-scrape      leave the inside of the bad areas unread\n"
     "  --used-only      stop once the space the file system uses is rescued\n"
     "  --retries N      then read the bad sectors again, N passes\n"
     "  --first S, --last S   rescue only these sectors\n"
     "  --domain DOMAIN  rescue only what the mapfile DOMAIN marks finished\n"
     "  --force-source   go on from a map that records another disk (another\n"
     "                   serial, other first bytes), which is otherwise refused\n",
     "torvek rescue exits with 0 when its phases ran to their end, bad sectors or\n"
     "not, 1 on a failure or a refusal, 2 on bad usage, and 128 plus the signal\n"
     "after SIGINT, SIGTERM or SIGHUP (130 after Esc or Q), its map saved.\n"},
    {"mount", "mount [--on-demand] SOURCE IMAGE [MAPFILE] MOUNTPOINT",
     "torvek mount: the rescue as a disk any program can read while it runs:\n"
     "MOUNTPOINT/disk.img, read-only, of SOURCE's size. What the map marks\n"
     "finished comes from IMAGE; the rest fails with an I/O error, never zeros.\n"
     "Every range asked for goes into IMAGE.accessed, a ddrescue domain mapfile\n"
     "for torvek rescue --domain. Runs until MOUNTPOINT is unmounted\n"
     "(fusermount -u) or SIGINT, SIGTERM or SIGHUP.\n"
     "  --on-demand      read what was never tried from SOURCE, once, when a\n"
     "                   program asks for it, into IMAGE and MAPFILE\n",
     "torvek mount exits with 0 once unmounted, 1 on a failure or a refusal, 2 on\n"
     "bad usage, 128 plus the signal after SIGINT, SIGTERM or SIGHUP; the map and\n"
     "IMAGE.accessed saved.\n"},
    {"files", "files [--map MAPFILE] SOURCE",
     "torvek files: lists every regular file the file systems on SOURCE still\n"
     "know (FAT, exFAT, NTFS, ext2/3/4, HFS+, ISO 9660, in MBR or GPT partitions),\n"
     "live and deleted, one tab-separated line each after '#' header lines:\n"
     "  STATE SIZE MISSING PATH   STATE is live or deleted; MISSING the bytes of\n"
     "                            the file on sectors that cannot be read or that\n"
     "                            the rescue map does not mark finished; PATH from\n"
     "                            the root, N: before it with several file systems\n"
     "Control bytes and backslashes of a name are written \\xNN and \\\\.\n"
     "  --map MAPFILE    as for torvek dump (default: IMAGE.map beside the image)\n",
     "torvek files exits with 0 when it listed, 1 when SOURCE holds no file system\n"
     "or cannot be read, 2 on bad usage.\n"},
    {"recover", "recover [OPTIONS] SOURCE DIRECTORY",
     "torvek recover: writes the files torvek files lists into DIRECTORY by their\n"
     "names: live ones at DIRECTORY/PATH, deleted ones under DIRECTORY/deleted/\n"
     "(and N/ before the path with several file systems). Missing bytes are holes,\n"
     "zeros when read, never the image's old bytes; a name taken gets \" (2)\";\n"
     "nothing is written outside DIRECTORY or through a link. The report lists\n"
     "each damaged file with its missing byte ranges and each file left out; one\n"
     "summary line at the end.\n"
     "  --live, --deleted  only the live, or only the deleted files\n"
     "  --map MAPFILE    as for torvek dump\n"
     "  --report FILE    the report (default: DIRECTORY/torvek-recover.txt)\n"
     "  --carve          then salvage the sectors no recovered file covers, by the\n"
     "                   rules of torvek dump --text --split, into DIRECTORY/carved/\n",
     "torvek recover exits with 0 when it ran to its end, damaged files or not, 1 on\n"
     "a failure, 2 on bad usage.\n"},
};

// Kept apart from the table because it holds for all forms; both versions of the help add it once,
// after the descriptions.
constexpr const char* word_rules =
    "Options in every form: anywhere among the names, as NAME VALUE or\n"
    "NAME=VALUE, each at most once and spelt out whole; '--' ends them.\n"
    "-h is --help and -V is --version in every form.\n";

constexpr const char* see_the_manual = "See torvek(1) for the keys of each screen, the output files and the map.\n";

// The result points into the constant table, so it stays valid and is not to be freed; an unknown
// name gives null. An empty name does match, namely the entry of the full-screen program, which
// usage_text has to allow for.
const FormHelp* help_of(std::string_view form) {
  for (const FormHelp& f : form_helps)
    if (form == f.name) return &f;
  return nullptr;
}

}  // namespace

std::string usage_text() {
  std::string text = "Usage: ";
  // "Usage: " is 7 characters long, so only the first form finds the text no longer than that and
  // goes on the same line. The later ones get seven spaces and line up under it.
  for (const FormHelp& f : form_helps) text += std::string(text.size() > 7 ? "       " : "") + "torvek " + f.usage + "\n";
  text += "       torvek --help | --version\n"
          "\n"
          "Reads a disk or disk image sector by sector, below its (possibly damaged)\n"
          "file system, and writes what it finds to TORVEK1.DAT, TORVEK2.DAT, ... in\n"
          "the target drive, as plain data files a text editor can load.\n";
  // The newline in front sets each description off from the text before it with a blank line.
  for (const FormHelp& f : form_helps) text += std::string("\n") + f.about;
  text += std::string("\n") + word_rules +
          "\n"
          "The map: '#' header lines (source, target, range, options, date, how the\n"
          "read ended, counts), then one tab-separated line per run of sectors:\n"
          "  FIRST LAST FATE [FILE OFFSET BYTES]   FATE is kept, empty, unreadable\n"
          "                                        or not-text\n"
          "\n"
          "Examples:\n"
          "  torvek A=floppy.img                   read an image into the current directory\n"
          "  torvek B=/dev/sdb C=~/salvage         read a block device, output in ~/salvage\n"
          "  torvek A=disk.img D=/mnt/usb/rescued  output to another directory as drive D\n"
          "  torvek dump --report card.map card.img rescued\n"
          "  torvek dump --text --split floppy.img letters   a file per document\n"
          "  torvek rescue /dev/sdb disk.img       then: torvek dump disk.img rescued\n"
          "  torvek files disk.img                 which files are there, which damaged\n"
          "  torvek recover disk.img rescued       the files by their names\n"
          "  torvek mount --on-demand /dev/sdb disk.img m &\n"
          "  mount -o ro,loop m/disk.img /mnt/x    the files while the rescue goes on\n"
          "\n";
  // The blank line that ends the examples already separates this part, so the exit statuses are
  // added as they are.
  for (const FormHelp& f : form_helps) text += f.exits;
  return text + "\n" + see_the_manual;
}

std::string usage_text(std::string_view form) {
  const FormHelp* f = help_of(form);
  // An empty form has to be caught on its own, as help_of finds an entry for it; an unknown one
  // falls back to the full text too, before f is used.
  if (!f || form.empty()) return usage_text();
  // The std::string at the front makes each + a joining of strings; two plain character pointers
  // could not be added.
  return std::string("Usage: torvek ") + f->usage + "\n       torvek " + f->name + " --help | --version\n\n" +
         f->about + "\n" + word_rules + "\n" + f->exits + "\n" + see_the_manual;
}

std::string version_text() { return std::string("torvek ") + TORVEK_VERSION + "\n"; }

// Ends its own line, as the other help texts do, so it can be written out as it is.
std::string usage_hint() { return "Try 'torvek --help' for more information.\n"; }

}  // namespace torvek

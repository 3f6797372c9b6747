#pragma once

// The two subjects of bench_scroll, each run as its own process (`bench_scroll --subject app` or
// `--subject reference`): a window showing 10,000 rows in a list. Once the list is shown each says
// "ready <window id> api <graphics API>" on its standard output; on a line read from its standard
// input it says "deepest <row>", the row furthest down it scrolled to, and ends.

namespace bench_scroll {

// The real connections page over a real application state, connected to the engine stand-in.
int appSubject(int argc, char **argv);
// A bare Qt Quick Controls (Material) list of 10,000 similar cards.
int referenceSubject(int argc, char **argv);

} // namespace bench_scroll

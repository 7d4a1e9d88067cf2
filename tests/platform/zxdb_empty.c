/* A module that exports nothing: module loading finds it by its Windows-style name, and it
   carries the version block of our modules. */
__attribute__((visibility("hidden"))) int zxdb_empty_unused;

// A libsndfile.so.1 that lacks the library's functions, for the tests of what the programs do
// when the library they load is not the one they need.
extern "C" int kesh_not_libsndfile() { return 0; }

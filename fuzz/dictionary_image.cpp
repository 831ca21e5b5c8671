// Writes the plaintext image of a dictionary file: every page decrypted in
// place, headers, IVs and checksums left as they are, so that sealing each
// page again gives a file the reader opens. The seeds of
// plain_dictionary_fuzz are made with it (fuzz/make_corpus.sh).
// usage: dictionary_image INPUT.dic OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "dictionary/page_seal.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dictionary_image INPUT.dic OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in ||
      !dictionary::UnsealFile(reinterpret_cast<unsigned char*>(image.data()), image.size())) {
    std::fprintf(stderr, "dictionary_image: %s: not a dictionary file\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << image;
  out.close();
  if (!out) {
    std::fprintf(stderr, "dictionary_image: %s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}

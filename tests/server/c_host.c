/* A host written in plain C from the README's "For hosts" section alone: no
 * header of this project is included. It loads the module, creates the
 * service object, configures it for the Spanish sample data and looks up
 * "niños", building and freeing every string by the documented layout.
 *
 * usage: c_host PATH/libvorureze.so    exit status 0 when every check holds
 */
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

/* Results are signed 32-bit: zero is success and negative values are failures, so checks compare
   against 0 or test for < 0. */
typedef int32_t hresult;
typedef struct {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
} guid;

/* 16 bytes: tag, three reserved words, the value at offset 8. */
typedef struct {
  /* The four 16-bit words fill the first 8 bytes, which puts the union at offset 8, as main checks
     with offsetof. */
  uint16_t vt, reserved1, reserved2, reserved3;
  union {
    int64_t wide; /* keeps the value 8 bytes long on 32-bit hosts too */
    char16_t* bstr;
    void* unknown;
  } value;
} variant;

enum { VT_EMPTY = 0, VT_BSTR = 8 };

typedef struct factory factory;
/* Function pointers in slot order, the first three being the IUnknown methods; any other order
   would call the wrong entry of the module's table. */
typedef struct {
  hresult (*query_interface)(factory* self, const guid* iid, void** out);
  uint32_t (*add_ref)(factory* self);
  uint32_t (*release)(factory* self);
  hresult (*create_instance)(factory* self, void* outer, const guid* iid, void** out);
  hresult (*lock_server)(factory* self, int32_t lock);
} factory_table;
/* An object is just a pointer to its table, and each call passes the object back as self. */
struct factory {
  const factory_table* table;
};

typedef struct service service;
/* Slot order must match the module's service interface even for slots never called here, since
   later slots are found by position. */
typedef struct {
  hresult (*query_interface)(service* self, const guid* iid, void** out);
  uint32_t (*add_ref)(service* self);
  uint32_t (*release)(service* self);
  hresult (*init)(service* self, uint32_t options);
  hresult (*enum_data_exchange_type)(service* self, void** out);
  hresult (*get_data_exchange_type_count)(service* self, int32_t* count);
  hresult (*get_data_exchange_type)(service* self, int32_t index, void** out);
  hresult (*free_data_exchange_type)(service* self, void* type);
  hresult (*exchange)(service* self, variant* input, variant* output);
  hresult (*get_attribute)(service* self, variant* key, variant* data);
  hresult (*set_attribute)(service* self, variant* key, variant* data);
} service_table;
struct service {
  const service_table* table;
};

static const guid kClsidObject = {
    0xECC5F276, 0x69AC, 0x4EE2, {0x83, 0x64, 0xD0, 0x84, 0xBB, 0x1C, 0x3E, 0x85}};
static const guid kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const guid kIidService = {
    0x00000002, 0x0000, 0x0000, {0xB0, 0x18, 0x41, 0xA1, 0x4A, 0x57, 0x36, 0xCB}};

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "c_host: FAILED: %s\n", what);
    ++failures;
  }
}

/* Counts UTF-16 units up to the zero terminator, so a surrogate pair counts as two. */
static size_t units(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

/* A block from malloc: the byte length, the text, one zero unit. */
static char16_t* make_string(const char16_t* text) {
  size_t n = units(text);
  uint32_t bytes = (uint32_t)(n * 2);
  /* 4 bytes of length, the text, then 2 bytes for the zero unit; "es.dic" is 6 units, so bytes is
     12 and the block is 18. */
  unsigned char* block = malloc(4 + bytes + 2);
  if (block == NULL) return NULL;
  memcpy(block, &bytes, 4);
  /* Copies bytes + 2 so the source's terminator comes along. */
  memcpy(block + 4, text, bytes + 2);
  /* The caller gets the pointer past the prefix, so free_string and byte_length step back 4 bytes. */
  return (char16_t*)(block + 4);
}

static void free_string(char16_t* s) {
  /* Undoes the +4 of make_string; main also frees the module's result this way, which takes the
     module's strings to share this layout and allocator. */
  if (s != NULL) free((unsigned char*)s - 4);
}

static uint32_t byte_length(const char16_t* s) {
  uint32_t bytes;
  memcpy(&bytes, (const unsigned char*)s - 4, 4);
  return bytes;
}

static variant string_variant(const char16_t* text) {
  variant v;
  /* Zeroing clears the reserved words and the upper bytes of the union, which a 32-bit pointer
     would leave unset. */
  memset(&v, 0, sizeof v);
  v.vt = VT_BSTR;
  v.value.bstr = make_string(text);
  return v;
}

static hresult set_string(service* s, const char16_t* key, const char16_t* value) {
  variant k = string_variant(key), d = string_variant(value);
  hresult hr = s->table->set_attribute(s, &k, &d);
  /* The attribute was copied; both strings are still ours. */
  free_string(k.value.bstr);
  free_string(d.value.bstr);
  return hr;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_host PATH/libvorureze.so\n");
    return 2;
  }
  check(sizeof(variant) == 16, "a VARIANT is 16 bytes");
  check(offsetof(variant, value) == 8, "the value is at offset 8");

  /* RTLD_NOW resolves all symbols at load, so an unresolvable module fails here rather than at a
     later call; RTLD_LOCAL keeps its symbols out of later lookups. */
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "c_host: %s\n", dlerror());
    return 2;
  }
  /* dlsym returns void*; the assignments through *(void**)& store it into these function pointers
     without casting an object pointer to a function pointer. */
  hresult (*get_class_object)(const guid*, const guid*, void**);
  hresult (*can_unload_now)(void);
  *(void**)&get_class_object = dlsym(module, "DllGetClassObject");
  *(void**)&can_unload_now = dlsym(module, "DllCanUnloadNow");
  if (get_class_object == NULL || can_unload_now == NULL) {
    fprintf(stderr, "c_host: the module lacks its exports\n");
    return 2;
  }

  factory* f = NULL;
  service* s = NULL;
  check(get_class_object(&kClsidObject, &kIidClassFactory, (void**)&f) == 0 && f != NULL,
        "DllGetClassObject gives the class factory");
  if (f == NULL) return 1;
  check(f->table->create_instance(f, NULL, &kIidService, (void**)&s) == 0 && s != NULL,
        "CreateInstance gives the service");
  /* Released at once; the closing DllCanUnloadNow check needs this release as well as the
     service's. */
  f->table->release(f);
  if (s == NULL) return 1;

  check(s->table->init(s, 0) == 0, "Init");
  check(set_string(s, u"DIC File Name", u"es.dic") == 0, "DIC File Name");
  check(set_string(s, u"FST File Name", u"es.fst") == 0, "FST File Name");
  /* Only a non-negative result is required here, so success codes other than zero pass too. */
  check(set_string(s, u"Source Language", u"ES") >= 0, "Source Language");

  variant input = string_variant(u"niños"), output;
  /* Filling with a pattern makes any read of the output before it is written show up as garbage
     rather than as a plausible empty value. */
  memset(&output, 0xAB, sizeof output); /* the module must not read it */
  check(s->table->exchange(s, &input, &output) == 0, "Exchange succeeds");
  check(output.vt == VT_BSTR && input.vt == VT_BSTR, "both VARIANTs hold a string");
  /* The module puts the same result pointer into both VARIANTs, which is why it is freed only once
     below. */
  check(input.value.bstr == output.value.bstr, "input and output hold the same result");
  if (output.vt == VT_BSTR && output.value.bstr != NULL) {
    static const char16_t kWant[] =
        u"<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>";
    const char16_t* got = output.value.bstr;
    /* The expected entry has no surrogate pairs, so its units times 2 is its byte length. */
    check(byte_length(got) == units(kWant) * 2, "the length prefix counts bytes");
    /* sizeof kWant includes the terminating zero, so this also checks the terminator. */
    check(memcmp(got, kWant, sizeof kWant) == 0, "the entry of niño, zero-terminated");
    free_string(output.value.bstr); /* once: input holds the same pointer */
  }

  /* A failed call leaves the input to the host. */
  variant not_a_string;
  memset(&not_a_string, 0, sizeof not_a_string);
  not_a_string.vt = VT_EMPTY;
  /* output still holds the pointer freed above, and the next check expects the module to overwrite
     it with an empty tag. */
  check(s->table->exchange(s, &not_a_string, &output) < 0, "Exchange refuses a non-string");
  check(output.vt == VT_EMPTY, "the output of a failed Exchange is empty");

  /* Release returns the remaining count, so 0 means the service has no other holder. */
  check(s->table->release(s) == 0, "the last Release frees the service");
  /* Checked before dlclose, while the module is still loaded. */
  check(can_unload_now() == 0, "DllCanUnloadNow once everything is released");
  dlclose(module);
  if (failures == 0) printf("c_host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}

# Shared by update-texts.sh and the translation test (sourced, not run): how the catalogues'
# source texts are taken from the code.

# Engines and console: every Tr, TrN and N_ text of src/ (the window uses them for what it hands
# to a job host; its own texts are Ui::tr, for lupdate).
engine_sources() { find src \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort; }
# extract_engine_texts XGETTEXT OUT.pot [LOCATION]: LOCATION "file" keeps only file names.
extract_engine_texts() {
  local where=${3:+--add-location=$3}
  engine_sources | "$1" --files-from=- --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr \
    --keyword=TrN:1,2 --keyword=N_ --flag=Tr:1:qt-format --flag=TrN:1:qt-format \
    --flag=TrN:2:qt-format --flag=N_:1:qt-format --sort-by-file --no-wrap $where \
    --package-name=plova --msgid-bugs-address=plova@localhost -o "$2"
}

// File browser on the text console, and the one-line user messages.
#ifndef FILE_H
#define FILE_H

struct DIR_ITER;

// One listed directory entry
struct fileEntry {
	fileEntry *next;
	fileEntry *prev;
	int type;
	char name[256];
};

const int FILE_ENTRY_FILE = 1;
const int FILE_ENTRY_DIRECTORY = 2;
const int FILE_ENTRY_REMOVE_CARTRIDGE = 3;	// listed first while a cartridge is in

// The entry's text, and what dotextmenu returns when it is chosen
extern char REMOVE_CARTRIDGE[];

// Console rows of the list; the cursor stays within them
const int LIST_FIRST_ROW = 6;
const int LIST_LAST_ROW = 20;
const int LIST_ROWS = LIST_LAST_ROW - LIST_FIRST_ROW + 1;

extern fileEntry *fileList;
extern fileEntry *fileLast;
extern int numFiles;
extern DIR_ITER *dir;
extern char fileName[256];
extern int cursorLine;
extern int scrollPos;
extern int scrollDelay;
extern int choosingfile;	// 2: SELECT or START leaves the browser without a choice
extern int menufirsttime;	// 0 before the set-up call, 1 before the first browser, then 2

// The full path of the chosen file (REMOVE_CARTRIDGE for that entry); none when the user left
// without a choice
char *dotextmenu();
// True for a chosen file that the folder drive of its folder serves (whatever the C64 saved
// there), false for a disk image, an archive or a snapshot, which drive 8 mounts or the machine
// loads itself
bool IsProgramFile(const char *path);
// True when a file was chosen (its name is in fileName), false when the user left
bool loadFile();
void getFileList();
void addFile(int type, char *filename);
void freeFileList();
void showFileList();
void updateCursor();
void scrollFile();
// Prints "a: b" (message and first button label) and returns 1 at once: there is no dialog,
// and c, the label of a second button, is not shown.
long ShowRequester(const char *a, const char *b, const char *c = nullptr);

#endif

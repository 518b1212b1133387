// File browser on the text console, and the one-line user messages.
#include "file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <nds.h>
#include <fat.h>

#include "Cartridge.h"
#include "Display.h"
#include "IEC.h"
#include "Prefs.h"

fileEntry *fileList = nullptr;
fileEntry *fileLast = nullptr;
int numFiles = 0;
char fileName[256] = "";
int cursorLine = LIST_FIRST_ROW;
int scrollPos = 0;
int scrollDelay = 0;
int choosingfile = 2;
int menufirsttime = 0;

DIR_ITER *dir = nullptr;
char REMOVE_CARTRIDGE[] = "<remove the cartridge>";
static int chosen_type = FILE_ENTRY_FILE;
static char cursorPos[16] = "\x1b[0;0H";
static char str[500];

// Text width of a list row, starting at column 4
const int ROW_TEXT = 28;
const int LIST_COLUMN = 4;

// Long names scroll slowly for their first two steps, then faster
const int SCROLL_FIRST_DELAY = 30;
const int SCROLL_DELAY = 10;

const int PAGE = 5;
const int PROBLEM_FRAMES = 180;

// Rows of the current folder and of the keys; the console is 32 columns wide
const int FOLDER_ROW = 2;
const int KEYS_ROW = 22;
const int CONSOLE_TEXT = 31;
static const char KEYS_HELP[] = "A:open B:up L/R:page START:quit";

// The files that drive 8 mounts (disk images, archives), snapshots and cartridges, by their
// extension; P00 files also come as .p01, .p02 ...
static const char *const MOUNTED_EXTENSIONS[] = { ".d64", ".x64", ".t64", ".lnx", ".fss", ".crt" };

static bool has_mounted_extension(const char *name)
{
	size_t len = strlen(name);
	if (len < 4)
		return false;
	const char *ext = name + len - 4;
	for (const char *mounted : MOUNTED_EXTENSIONS)
		if (strcasecmp(ext, mounted) == 0)
			return true;
	return ext[0] == '.' && (ext[1] == 'p' || ext[1] == 'P') && ext[2] >= '0' && ext[2] <= '9' && ext[3] >= '0' &&
	       ext[3] <= '9';
}

bool IsProgramFile(const char *path)
{
	return !has_mounted_extension(path);
}

// The emulator's own files beside the C64's: the ROM images and the preferences file
static const char *const OWN_FILES[] = { "Basic ROM", "Kernal ROM", "Char ROM", "1541 ROM", "Tevro.fpr" };

// Every file the folder drive serves is a C64 file, whatever its name: all but the emulator's
// own files and the hidden ones (a leading '.', saves in progress among them), which are listed
// only with the extension of a disk image, archive, program file or snapshot
static bool is_listed_file(const char *name)
{
	for (const char *own : OWN_FILES)
		if (strcasecmp(name, own) == 0)
			return false;
	size_t len = strlen(name);
	return name[0] != '.' || has_mounted_extension(name) || (len >= 4 && strcasecmp(name + len - 4, ".prg") == 0);
}

long ShowRequester(const char *a, const char *b, const char *)
{
	printf("%s: %s\n", a, b);
	return 1;
}

void freeFileList()
{
	// fileList may have scrolled; the head is found by following prev
	fileEntry *e = fileList;
	while (e && e->prev)
		e = e->prev;
	while (e) {
		fileEntry *next = e->next;
		free(e);
		e = next;
	}
	fileList = fileLast = nullptr;
	numFiles = 0;
}

void addFile(int type, char *filename)
{
	if (type == FILE_ENTRY_FILE && !is_listed_file(filename))
		return;

	fileEntry *e = static_cast<fileEntry *>(malloc(sizeof(fileEntry)));
	if (!e)
		return;
	e->type = type;
	strncpy(e->name, filename, sizeof(e->name) - 1);
	e->name[sizeof(e->name) - 1] = 0;
	e->next = nullptr;
	e->prev = fileLast;
	if (fileLast)
		fileLast->next = e;
	else
		fileList = e;
	fileLast = e;
	numFiles++;
}

void getFileList()
{
	printf("\x1b[6;0H\x1b[0J");
	freeFileList();
	if (ThePrefs.CartridgePath[0])
		addFile(FILE_ENTRY_REMOVE_CARTRIDGE, REMOVE_CARTRIDGE);
	if (!dir)
		return;
	struct stat st;
	while (dirnext(dir, fileName, &st) == 0)
		addFile(S_ISDIR(st.st_mode) ? FILE_ENTRY_DIRECTORY : FILE_ENTRY_FILE, fileName);
	dirclose(dir);
	dir = nullptr;
}

// The text of an entry's row, from character `from` of its name
static void entry_text(const fileEntry *e, int from, char *out)
{
	const char *name = e->name + from;
	if (e->type == FILE_ENTRY_DIRECTORY) {
		if (strlen(name) <= ROW_TEXT - 2)
			sprintf(out, "[%s]", name);
		else
			sprintf(out, "[%.*s", ROW_TEXT - 1, name);
	} else {
		sprintf(out, "%.*s", ROW_TEXT, name);
	}
}

void showFileList()
{
	const fileEntry *e = fileList;
	for (int row = LIST_FIRST_ROW; row <= LIST_LAST_ROW && e; row++, e = e->next) {
		char pos[16], text[ROW_TEXT + 1];
		sprintf(pos, "\x1b[%d;%dH", row, LIST_COLUMN);
		entry_text(e, 0, text);
		printf("%s%s\x1b[K", pos, text);
	}
}

void updateCursor()
{
	printf("%s  ", cursorPos);
	sprintf(cursorPos, "\x1b[%d;1H", cursorLine);
	printf("%s->", cursorPos);
}

// The entry shown in the cursor row
static fileEntry *cursor_entry()
{
	fileEntry *e = fileList;
	for (int i = LIST_FIRST_ROW; i < cursorLine && e; i++)
		e = e->next;
	return e;
}

void scrollFile()
{
	fileEntry *e = cursor_entry();
	if (!e)
		return;
	int len = strlen(e->name);
	int rest = len - scrollPos;
	int limit, wrap;
	if (e->type == FILE_ENTRY_DIRECTORY) {
		limit = ROW_TEXT - 3;
		wrap = ROW_TEXT - 2;
	} else {
		limit = ROW_TEXT - 1;
		wrap = ROW_TEXT;
	}
	if (rest <= limit)
		return;
	char text[ROW_TEXT + 1];
	entry_text(e, scrollPos, text);
	printf("\x1b[%d;%dH%s", cursorLine, LIST_COLUMN, text);
	scrollPos++;
	if (scrollPos > len - wrap)
		scrollPos = 0;
}

// The title, the current folder (its end when it is long) and the keys around the list
static void show_heading()
{
	char folder[256];
	if (getcwd(folder, sizeof(folder)) == nullptr)
		strcpy(folder, "?");
	size_t len = strlen(folder);
	if (len <= CONSOLE_TEXT)
		printf("\x1b[%d;0H%s\x1b[K", FOLDER_ROW, folder);
	else
		printf("\x1b[%d;0H...%s\x1b[K", FOLDER_ROW, folder + len - (CONSOLE_TEXT - 3));
	printf("\x1b[4;10HLoad File");
	printf("\x1b[%d;0H%s\x1b[K", KEYS_ROW, KEYS_HELP);
}

// Reads the current directory again and puts the cursor on its first row
static void reread_directory(int *top)
{
	dir = diropen(".");
	getFileList();
	show_heading();
	showFileList();
	cursorLine = LIST_FIRST_ROW;
	updateCursor();
	*top = 0;
}

// Scrolls the list up or moves the cursor up, by at most `steps` rows
static void move_up(int steps, int *top)
{
	scrollPos = 0;
	scrollFile();
	if (cursorLine == LIST_FIRST_ROW) {
		if (fileList && fileList->prev) {
			for (int i = 0; i < steps && fileList->prev; i++) {
				fileList = fileList->prev;
				(*top)--;
			}
			showFileList();
		}
	} else {
		for (int i = 0; i < steps && cursorLine > LIST_FIRST_ROW; i++)
			cursorLine--;
	}
	updateCursor();
	scrollPos = 0;
}

// A chosen file that no drive can serve is named with the reason for a while, or until a key is
// pressed (a snapshot brings its own disk image, a program file is served by its folder)
static void show_problem(const char *name)
{
	size_t len = strlen(name);
	const char *ext = len >= 4 ? name + len - 4 : "";
	bool served_otherwise = strcasecmp(ext, ".fss") == 0 || IsProgramFile(name);
	const char *problem = strcasecmp(ext, ".crt") == 0 ? Cartridge::Problem(name)
			      : served_otherwise			? nullptr
								: DriveProblem(name);
	if (problem == nullptr)
		return;
	printf("\x1b[8;0H%s %s", name, problem);
	for (int i = 0; i < PROBLEM_FRAMES; i++) {
		swiWaitForVBlank();
		scanKeys();
		if (keysDown())
			break;
	}
}

bool loadFile()
{
	int top = 0;
	reread_directory(&top);

	fileEntry *chosen = nullptr;
	for (;;) {
		swiWaitForVBlank();
		scanKeys();
		u32 keys = keysDownRepeat();
		u32 down = keysDown();

		if (keys & KEY_B) {
			chdir("..");
			reread_directory(&top);
		}
		if ((keys & KEY_A) && numFiles > 0) {
			fileEntry *e = cursor_entry();
			if (e && e->type == FILE_ENTRY_DIRECTORY) {
				chdir(e->name);
				reread_directory(&top);
			} else if (e) {
				chosen = e;
				break;
			}
		}
		if ((down & (KEY_SELECT | KEY_START)) && choosingfile == 2) {
			// Held on, the key would swap the joystick port or reset the machine afterwards
			while (keysHeld() & (KEY_SELECT | KEY_START)) {
				swiWaitForVBlank();
				scanKeys();
			}
			freeFileList();
			return false;
		}
		if ((keys & KEY_UP) && numFiles > 0)
			move_up(1, &top);
		if ((keys & KEY_L) && numFiles > 0)
			move_up(PAGE, &top);
		if (keys & KEY_DOWN) {
			scrollPos = 0;
			scrollFile();
			if (cursorLine == LIST_LAST_ROW) {
				if (fileList && fileList->next && top < numFiles - LIST_ROWS) {
					fileList = fileList->next;
					top++;
					showFileList();
				}
			} else if (cursorLine < numFiles + LIST_FIRST_ROW - 1) {
				cursorLine++;
			}
			updateCursor();
			scrollPos = 0;
		}
		if ((keys & KEY_R) && numFiles > 0) {
			scrollPos = 0;
			scrollFile();
			bool last = top + cursorLine - LIST_FIRST_ROW >= numFiles - 1;
			if (cursorLine == LIST_LAST_ROW || last) {
				bool moved = false;
				for (int i = 0; i < PAGE && fileList->next && top < numFiles - LIST_ROWS; i++) {
					fileList = fileList->next;
					top++;
					moved = true;
				}
				if (moved)
					showFileList();
			} else {
				for (int i = 0; i < PAGE && cursorLine < LIST_LAST_ROW &&
				                top + cursorLine - LIST_FIRST_ROW < numFiles - 1;
				     i++)
					cursorLine++;
			}
			updateCursor();
			scrollPos = 0;
		}

		scrollDelay++;
		if (scrollDelay >= (scrollPos <= 1 ? SCROLL_FIRST_DELAY : SCROLL_DELAY)) {
			scrollFile();
			scrollDelay = 0;
		}
	}

	printf("\x1b[6;0H\x1b[0J");
	printf("Loading %s ... ", chosen->name);
	chosen_type = chosen->type;
	if (chosen_type == FILE_ENTRY_FILE)
		show_problem(chosen->name);
	strcpy(fileName, chosen->name);
	freeFileList();
	return true;
}

// The browser first opens where drive 8's files are: its directory, or the folder of its file
static void enter_drive_directory()
{
	char path[sizeof(ThePrefs.DrivePath[0])];
	strcpy(path, ThePrefs.DrivePath[0]);
	if (chdir(path) == 0)
		return;
	char *slash = strrchr(path, '/');
	if (slash != nullptr && slash != path) {
		*slash = 0;
		chdir(path);
	}
}

// The chosen file's full path, or none when it does not fit a drive path
static char *chosen_path()
{
	char folder[256];
	if (getcwd(folder, sizeof(folder)) == nullptr)
		strcpy(folder, "/rd");
	int len = snprintf(str, sizeof(str), "%s/%s", folder, fileName);
	if (len < 0 || len >= static_cast<int>(sizeof(ThePrefs.DrivePath[0]))) {
		ShowRequester("The path of this file is too long for a drive", "OK");
		return nullptr;
	}
	return str;
}

char *dotextmenu()
{
	BG_PALETTE_SUB[255] = RGB15(31, 31, 31);
	videoSetModeSub(MODE_0_2D | DISPLAY_BG0_ACTIVE);
	REG_BG0CNT_SUB = BG_MAP_BASE(31) | BG_TILE_BASE(0);
	consoleInitDefault(BG_MAP_RAM_SUB(31), BG_TILE_RAM_SUB(0), 16);

	char *path = str;
	sprintf(str, "/rd/%s", fileName);
	if (menufirsttime == 0) {
		menufirsttime = 1;
	} else {
		if (menufirsttime == 1)
			enter_drive_directory();
		menufirsttime = 2;
		path = !loadFile() ? nullptr : chosen_type == FILE_ENTRY_REMOVE_CARTRIDGE ? REMOVE_CARTRIDGE : chosen_path();
	}

	lcdSwap();
	init_keyboard_screen();
	lcdSwap();
	return path;
}

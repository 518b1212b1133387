// The machine-code monitor: a line assembler, a disassembler of the whole 6502 opcode matrix, memory
// dumps and edits, registers and the chip states of the C64 and the 1541, on a text terminal.
#include "SAM.h"

#include "C64.h"
#include "CIA.h"
#include "CPU1541.h"
#include "CPUC64.h"
#include "SID.h"
#include "VIC.h"

#include <fat.h>

namespace {

// Tokens of a command line
enum Token {
	// Returned after the problem has been reported; fail() stays silent on it so that one mistake
	// does not print two messages.
	T_NULL,
	// Reading at the end of the line does not advance, so further reads give T_END again.
	T_END,
	T_NUMBER,
	T_STRING,
	T_LPAREN,
	T_RPAREN,
	T_ADD,
	T_SUB,
	T_MUL,
	T_DIV,
	T_COMMA,
	T_IMMED,
	T_X,
	T_Y,
	T_PC,
	T_SP,
	// This token, T_DR and T_PR come from register_token alone; read_token takes the letters a and
	// d as hexadecimal digits.
	T_A,
	T_DR,
	T_PR
};

// Mnemonic numbers: the documented instructions in alphabetical order, "???", the undocumented
// ones, blank. Mnemonic i is character i of the three strings.
enum {
	// A new entry needs its letters at the same position in the three strings. M_NOPU and M_SBCU
	// are spelt like M_NOP and M_SBC but have their own numbers, so that the disassembler can star
	// them and find_opcode can prefer the documented opcode.
	M_ADC, M_AND, M_ASL, M_BCC, M_BCS, M_BEQ, M_BIT, M_BMI,
	M_BNE, M_BPL, M_BRK, M_BVC, M_BVS, M_CLC, M_CLD, M_CLI,
	M_CLV, M_CMP, M_CPX, M_CPY, M_DEC, M_DEX, M_DEY, M_EOR,
	M_INC, M_INX, M_INY, M_JMP, M_JSR, M_LDA, M_LDX, M_LDY,
	M_LSR, M_NOP, M_ORA, M_PHA, M_PHP, M_PLA, M_PLP, M_ROL,
	M_ROR, M_RTI, M_RTS, M_SBC, M_SEC, M_SED, M_SEI, M_STA,
	M_STX, M_STY, M_TAX, M_TAY, M_TSX, M_TXA, M_TXS, M_TYA,
	M_ILLEGAL, M_ANC, M_ANE, M_ARR, M_ASR, M_DCP, M_ISB, M_JAM,
	M_NOPU, M_LAS, M_LAX, M_LXA, M_RLA, M_RRA, M_SAX, M_SBCU,
	M_SBX, M_SHA, M_SHS, M_SHX, M_SHY, M_SLO, M_SRE, M_BLANK,
};
// Numbers from here on get a star in the listing.
const int FIRST_UNDOCUMENTED = M_ANC;
const char mnem_1[] = "aaabbbbbbbbbbcccccccdddeiiijjllllnopppprrrrssssssstttttt?aaaadijnlllrrsssssssss ";
const char mnem_2[] = "dnscceimnprvvllllmppeeeonnnmsdddsorhhlloottbeeetttaasxxy?nnrscsaoaaxlrabbhhhhlr ";
const char mnem_3[] = "cdlcsqtielkcscdivpxycxyrcxypraxyrpaapaplrisccdiaxyxyxasa?cerrpbmpsxaaaxcxasxyoe ";

// Addressing modes and the instruction length of each
enum { IMP, ACC, IMM, REL, ZPG, ZPX, ZPY, ABS, ABX, ABY, IND, IZX, IZY };
// Indexed by the mode enum, so both must keep the same order. The length decides how many bytes
// are read, shown, stored and stepped over.
const int adr_length[13] = { 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2 };

// The opcode matrix including the undocumented opcodes
const uint8 mnemonic[256] = {
	M_BRK, M_ORA, M_JAM, M_SLO, M_NOPU, M_ORA, M_ASL, M_SLO, M_PHP, M_ORA, M_ASL, M_ANC, M_NOPU, M_ORA, M_ASL, M_SLO,  // $00
	M_BPL, M_ORA, M_JAM, M_SLO, M_NOPU, M_ORA, M_ASL, M_SLO, M_CLC, M_ORA, M_NOPU, M_SLO, M_NOPU, M_ORA, M_ASL, M_SLO,  // $10
	M_JSR, M_AND, M_JAM, M_RLA, M_BIT, M_AND, M_ROL, M_RLA, M_PLP, M_AND, M_ROL, M_ANC, M_BIT, M_AND, M_ROL, M_RLA,  // $20
	M_BMI, M_AND, M_JAM, M_RLA, M_NOPU, M_AND, M_ROL, M_RLA, M_SEC, M_AND, M_NOPU, M_RLA, M_NOPU, M_AND, M_ROL, M_RLA,  // $30
	M_RTI, M_EOR, M_JAM, M_SRE, M_NOPU, M_EOR, M_LSR, M_SRE, M_PHA, M_EOR, M_LSR, M_ASR, M_JMP, M_EOR, M_LSR, M_SRE,  // $40
	M_BVC, M_EOR, M_JAM, M_SRE, M_NOPU, M_EOR, M_LSR, M_SRE, M_CLI, M_EOR, M_NOPU, M_SRE, M_NOPU, M_EOR, M_LSR, M_SRE,  // $50
	M_RTS, M_ADC, M_JAM, M_RRA, M_NOPU, M_ADC, M_ROR, M_RRA, M_PLA, M_ADC, M_ROR, M_ARR, M_JMP, M_ADC, M_ROR, M_RRA,  // $60
	M_BVS, M_ADC, M_JAM, M_RRA, M_NOPU, M_ADC, M_ROR, M_RRA, M_SEI, M_ADC, M_NOPU, M_RRA, M_NOPU, M_ADC, M_ROR, M_RRA,  // $70
	M_NOPU, M_STA, M_NOPU, M_SAX, M_STY, M_STA, M_STX, M_SAX, M_DEY, M_NOPU, M_TXA, M_ANE, M_STY, M_STA, M_STX, M_SAX,  // $80
	M_BCC, M_STA, M_JAM, M_SHA, M_STY, M_STA, M_STX, M_SAX, M_TYA, M_STA, M_TXS, M_SHS, M_SHY, M_STA, M_SHX, M_SHA,  // $90
	M_LDY, M_LDA, M_LDX, M_LAX, M_LDY, M_LDA, M_LDX, M_LAX, M_TAY, M_LDA, M_TAX, M_LXA, M_LDY, M_LDA, M_LDX, M_LAX,  // $A0
	M_BCS, M_LDA, M_JAM, M_LAX, M_LDY, M_LDA, M_LDX, M_LAX, M_CLV, M_LDA, M_TSX, M_LAS, M_LDY, M_LDA, M_LDX, M_LAX,  // $B0
	M_CPY, M_CMP, M_NOPU, M_DCP, M_CPY, M_CMP, M_DEC, M_DCP, M_INY, M_CMP, M_DEX, M_SBX, M_CPY, M_CMP, M_DEC, M_DCP,  // $C0
	M_BNE, M_CMP, M_JAM, M_DCP, M_NOPU, M_CMP, M_DEC, M_DCP, M_CLD, M_CMP, M_NOPU, M_DCP, M_NOPU, M_CMP, M_DEC, M_DCP,  // $D0
	M_CPX, M_SBC, M_NOPU, M_ISB, M_CPX, M_SBC, M_INC, M_ISB, M_INX, M_SBC, M_NOP, M_SBCU, M_CPX, M_SBC, M_INC, M_ISB,  // $E0
	M_BEQ, M_SBC, M_JAM, M_ISB, M_NOPU, M_SBC, M_INC, M_ISB, M_SED, M_SBC, M_NOPU, M_ISB, M_NOPU, M_SBC, M_INC, M_ISB,  // $F0
};
// Indexed by opcode like mnemonic: $B1 has M_LDA there and IZY here, which makes it "lda (zp),y".
// Beware of the irregular columns: $96, $97, $B6 and $B7 index with y where their neighbours use
// x, as do $9E, $9F, $BE and $BF.
const uint8 adr_mode[256] = {
	IMP, IZX, IMP, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // $00
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $10
	ABS, IZX, IMP, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // $20
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $30
	IMP, IZX, IMP, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, ACC, IMM, ABS, ABS, ABS, ABS,  // $40
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $50
	IMP, IZX, IMP, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, ACC, IMM, IND, ABS, ABS, ABS,  // $60
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $70
	IMM, IZX, IMM, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // $80
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPY, ZPY, IMP, ABY, IMP, ABY, ABX, ABX, ABY, ABY,  // $90
	IMM, IZX, IMM, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // $A0
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPY, ZPY, IMP, ABY, IMP, ABY, ABX, ABX, ABY, ABY,  // $B0
	IMM, IZX, IMM, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // $C0
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $D0
	IMM, IZX, IMM, IZX, ZPG, ZPG, ZPG, ZPG, IMP, IMM, IMP, IMM, ABS, ABS, ABS, ABS,  // $E0
	REL, IZY, IMP, IZY, ZPX, ZPX, ZPX, ZPX, IMP, ABY, IMP, ABY, ABX, ABX, ABX, ABX,  // $F0
};

// Monitor state, set up at entry
MOS6510 *TheCPU;
MOS6502_1541 *TheCPU1541;
MOS6569 *TheVIC;
MOS6581 *TheSID;
MOS6526_1 *TheCIA1;
MOS6526_2 *TheCIA2;

// Register copies taken at entry. The r command and the symbols pc and sp work on these copies,
// and SAM hands them back to the processors when it ends.
MOS6510State R64;
MOS6502State R1541;
// Chooses the processor whose memory and registers the commands address; the k command and the
// chip views do not follow it.
bool access_1541;

// Prompts and errors go to ferr, results to fout. The two are the same stream until the o command
// redirects fout, so the dialogue stays on the terminal.
FILE *fin, *fout, *ferr;

// The size is shared with the_string, so a quoted string taken from one input line fits there with
// its terminator.
const int INPUT_SIZE = 80;
char input[INPUT_SIZE];
// Next unread character of input. Commands whose arguments are not ordinary tokens read through it
// directly.
const char *in_ptr;

// The current address survives from command to command: dumps and listings leave it behind what
// they showed, so repeating one without arguments continues from there.
uint16 address, end_address;

Token the_token;
// Valid when the_token is T_NUMBER, as the_string is for T_STRING.
uint16 the_number;
char the_string[INPUT_SIZE];

void error(const char *message)
{
	fprintf(ferr, "*** %s\n", message);
}

// An error about the current token, unless reading it has already reported one
bool fail(const char *message)
{
	if (the_token != T_NULL)
		error(message);
	return false;
}

// The address is 16 bits wide, so callers may pass start + i beyond $FFFF and wrap around to
// $0000.
uint8 read_mem(uint16 adr)
{
	return access_1541 ? TheCPU1541->ExtReadByte(adr) : TheCPU->ExtReadByte(adr);
}

void write_mem(uint16 adr, uint8 byte)
{
	if (access_1541)
		TheCPU1541->ExtWriteByte(adr, byte);
	else
		TheCPU->ExtWriteByte(adr, byte);
}

// Low byte first, as the 6502 stores words. At $FFFF the high byte comes from $0000.
uint16 read_word(uint16 adr)
{
	return read_mem(adr) | (read_mem(adr + 1) << 8);
}

// Reads the next line into input; false at the end of the input. The rest of an overlong line
// is dropped rather than taken as the next command.
bool read_line()
{
	// The prompt has no newline, so it has to be flushed to show up before the program waits for
	// input.
	fflush(fout);
	fflush(ferr);
	if (!fgets(input, INPUT_SIZE, fin))
		return false;
	size_t len = strlen(input);
	if (len > 0 && input[len - 1] == '\n') {
		input[--len] = 0;
	} else if (len == INPUT_SIZE - 1) {
		// An int, so that EOF stays distinct from the characters.
		int c;
		while ((c = fgetc(fin)) != EOF && c != '\n') {
		}
	}
	// Lines ending in CR LF would otherwise leave a carriage return that read_token rejects.
	if (len > 0 && input[len - 1] == '\r')
		input[--len] = 0;
	in_ptr = input;
	return true;
}

void skip_blanks()
{
	while (*in_ptr == ' ' || *in_ptr == '\t')
		in_ptr++;
}

// Accepts lower-case digits only and returns -1 for other characters, the terminator included,
// which ends the number loop in read_token.
int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

// Reads one token and moves in_ptr behind it. Hexadecimal digits are tested before names, so a
// word starting with a to f is taken as a number: "a" is $A. Places that need such a letter as a
// name must look at the text before calling this.
Token read_token()
{
	skip_blanks();
	char c = *in_ptr;
	if (!c)
		return T_END;
	in_ptr++;
	switch (c) {
	case '"': {
		char *s = the_string;
		while (*in_ptr && *in_ptr != '"')
			*s++ = *in_ptr++;
		*s = 0;
		// The line ended before the closing quote.
		if (!*in_ptr) {
			error("Unterminated string");
			return T_NULL;
		}
		in_ptr++;
		return T_STRING;
	}
	case '#':
		return T_IMMED;
	case '(':
		return T_LPAREN;
	case ')':
		return T_RPAREN;
	case '+':
		return T_ADD;
	case '-':
		return T_SUB;
	case '*':
		return T_MUL;
	case '/':
		return T_DIV;
	case ',':
		return T_COMMA;
	}
	if (hex_digit(c) >= 0) {
		uint16 n = hex_digit(c);
		// Digits beyond the fourth push the first ones out of the 16 bits: "12345" gives $2345.
		while (hex_digit(*in_ptr) >= 0)
			n = (n << 4) | hex_digit(*in_ptr++);
		the_number = n;
		return T_NUMBER;
	}
	if (c == 'p' && *in_ptr == 'c') {
		in_ptr++;
		return T_PC;
	}
	if (c == 's' && *in_ptr == 'p') {
		in_ptr++;
		return T_SP;
	}
	if (c == 'x')
		return T_X;
	if (c == 'y')
		return T_Y;
	error("Unrecognized token");
	return T_NULL;
}

// The parsers share the_token as one token of lookahead, so tokens they are to see must be fetched
// through here and not through read_token.
Token get_token()
{
	return the_token = read_token();
}

// Expressions: unsigned 16-bit arithmetic on hexadecimal numbers, pc and sp. Each parser starts
// at the_token and leaves the_token at the first token after what it has read.
bool expression(uint16 *number);

// A number, pc, sp or a parenthesised expression. There is no sign, so a negative value has to be
// written as a difference: "0-1" gives $FFFF.
bool factor(uint16 *number)
{
	switch (the_token) {
	case T_NUMBER:
		*number = the_number;
		break;
	case T_PC:
		*number = access_1541 ? R1541.pc : R64.pc;
		break;
	case T_SP:
		*number = access_1541 ? R1541.sp : R64.sp;
		break;
	case T_LPAREN:
		get_token();
		if (!expression(number))
			return false;
		if (the_token != T_RPAREN)
			return fail("Missing ')'");
		break;
	default:
		return fail("'pc', 'sp', '(' or number expected");
	}
	get_token();
	return true;
}

// Binds tighter than expression, and works from left to right: "2+3*4" is 2 + $C = $E, and
// "10/3*3" is 5 * 3 = $F.
bool term(uint16 *number)
{
	if (!factor(number))
		return false;
	while (the_token == T_MUL || the_token == T_DIV) {
		Token op = the_token;
		get_token();
		uint16 rhs;
		if (!factor(&rhs))
			return false;
		if (op == T_MUL) {
			*number = static_cast<uint16>(static_cast<unsigned>(*number) * rhs);
		} else {
			// Checked before dividing, since an integer division by zero is undefined behaviour.
			// The message is complete, so the callers just pass the failure on.
			if (rhs == 0) {
				error("Division by 0");
				return false;
			}
			*number = *number / rhs;
		}
	}
	return true;
}

// Sums and differences wrap at 16 bits. The loop stops at the first token that is not + or -,
// which lets callers handle commas and closing parentheses themselves.
bool expression(uint16 *number)
{
	if (!term(number))
		return false;
	while (the_token == T_ADD || the_token == T_SUB) {
		Token op = the_token;
		get_token();
		uint16 rhs;
		if (!term(&rhs))
			return false;
		*number = op == T_ADD ? *number + rhs : *number - rhs;
	}
	return true;
}

// For arguments without a default; a missing one gets its own message instead of the list of
// expected tokens from factor.
bool argument(uint16 *number)
{
	if (the_token == T_END) {
		error("Required argument missing");
		return false;
	}
	return expression(number);
}

// Commas between arguments are optional: "f 1000 10ff 0" and "f 1000,10ff,0" mean the same.
void skip_comma()
{
	if (the_token == T_COMMA)
		get_token();
}

// "[start] [end]" into address and end_address: the current address and start + span where omitted
bool range(uint16 span)
{
	// Works on local copies, so a syntax error leaves the current address and end address
	// unchanged.
	uint16 start = address;
	if (the_token != T_END && !expression(&start))
		return false;
	skip_comma();
	// Computed from the start just parsed and wrapped to 16 bits: with a span of 255, start $FF80
	// gives end $007F.
	uint16 end = start + span;
	if (the_token != T_END && !expression(&end))
		return false;
	address = start;
	end_address = end;
	return true;
}

// "start end third", each required
bool three_arguments(uint16 *start, uint16 *end, uint16 *third)
{
	if (!argument(start))
		return false;
	skip_comma();
	if (!argument(end))
		return false;
	skip_comma();
	return argument(third);
}

// Bytes from start to end inclusive; a range past $FFFF wraps around
unsigned span_count(uint16 start, uint16 end)
{
	// The cast wraps the difference and the 1 is added in a wider type. $FFF0 to $000F gives 32,
	// and $0000 to $FFFF gives 65,536, which would be 0 in 16 bits.
	return static_cast<uint16>(end - start) + 1u;
}

// Lines of per_line bytes that cover address..end_address
unsigned line_count(unsigned per_line)
{
	// Rounds up, so a partial last line is shown in full: $1000 to $1010 is 17 bytes and takes two
	// lines of 16.
	return (span_count(address, end_address) + per_line - 1) / per_line;
}

// Leaves the name in the_string. The token is not advanced, so the name stays there until the
// caller opens the file.
bool file_name()
{
	if (the_token == T_STRING)
		return true;
	if (the_token == T_END) {
		error("Missing file name");
		return false;
	}
	return fail("'\"' around file name expected");
}

// Disassembly: the instruction bytes, '*' before undocumented mnemonics, mnemonic and operand
int disass_line(uint16 adr, uint8 op, uint8 lo, uint8 hi)
{
	// The operand bytes come from the caller, which lets the assembler show an instruction before
	// storing it. Absent bytes are printed as blanks to keep the mnemonic column aligned.
	int mode = adr_mode[op];
	int len = adr_length[mode];
	fprintf(fout, " %02lx", static_cast<unsigned long>(op));
	if (len > 1)
		fprintf(fout, " %02lx", static_cast<unsigned long>(lo));
	else
		fputs("   ", fout);
	if (len > 2)
		fprintf(fout, " %02lx", static_cast<unsigned long>(hi));
	else
		fputs("   ", fout);

	int m = mnemonic[op];
	// The spelling is put together from the three parallel strings at position m.
	fprintf(fout, "  %c%c%c%c ", m >= FIRST_UNDOCUMENTED ? '*' : ' ', mnem_1[m], mnem_2[m], mnem_3[m]);

	unsigned long byte = lo, word = lo | (hi << 8);
	switch (mode) {
	case IMP:
		break;
	case ACC:
		fputs("a", fout);
		break;
	case IMM:
		fprintf(fout, "#%02lx", byte);
		break;
	case REL:
		// The offset is signed and counts from the byte after the two-byte branch: at $1000 the
		// operand $FE gives $1002 - 2 = $1000, a branch to itself. The uint16 cast wraps targets
		// at the ends of memory.
		fprintf(fout, "%04lx", static_cast<unsigned long>(static_cast<uint16>(adr + 2 + static_cast<int8>(lo))));
		break;
	case ZPG:
		fprintf(fout, "%02lx", byte);
		break;
	case ZPX:
		fprintf(fout, "%02lx,x", byte);
		break;
	case ZPY:
		fprintf(fout, "%02lx,y", byte);
		break;
	case ABS:
		fprintf(fout, "%04lx", word);
		break;
	case ABX:
		fprintf(fout, "%04lx,x", word);
		break;
	case ABY:
		fprintf(fout, "%04lx,y", word);
		break;
	case IND:
		fprintf(fout, "(%04lx)", word);
		break;
	case IZX:
		fprintf(fout, "(%02lx,x)", byte);
		break;
	case IZY:
		fprintf(fout, "(%02lx),y", byte);
		break;
	}
	fputc('\n', fout);
	return len;
}

// Disassembles the instruction at adr, reading only its own bytes; returns its length
int disass_at(uint16 adr)
{
	// An operand byte the instruction does not have is passed as 0 and not read, since reading an
	// I/O address can have side effects.
	uint8 op = read_mem(adr);
	int len = adr_length[adr_mode[op]];
	uint8 lo = len > 1 ? read_mem(adr + 1) : 0;
	uint8 hi = len > 2 ? read_mem(adr + 2) : 0;
	return disass_line(adr, op, lo, hi);
}

// Shows the saved copies and not the running chips, so it reflects changes made with r. The line
// ends with the instruction at pc, read from the memory of the selected processor.
void display_registers()
{
	uint8 a, x, y, p;
	uint16 pc, sp;
	if (access_1541) {
		a = R1541.a, x = R1541.x, y = R1541.y, p = R1541.p, pc = R1541.pc, sp = R1541.sp;
		fputs(" PC  A  X  Y   SP  NVDIZC  Instruction\n", fout);
		fprintf(fout, "%04lx %02lx %02lx %02lx %04lx ", static_cast<unsigned long>(pc), static_cast<unsigned long>(a),
			static_cast<unsigned long>(x), static_cast<unsigned long>(y), static_cast<unsigned long>(sp));
	} else {
		a = R64.a, x = R64.x, y = R64.y, p = R64.p, pc = R64.pc, sp = R64.sp;
		fputs(" PC  A  X  Y   SP  DR PR NVDIZC  Instruction\n", fout);
		fprintf(fout, "%04lx %02lx %02lx %02lx %04lx %02lx %02lx ", static_cast<unsigned long>(pc),
			static_cast<unsigned long>(a), static_cast<unsigned long>(x), static_cast<unsigned long>(y),
			static_cast<unsigned long>(sp), static_cast<unsigned long>(R64.ddr), static_cast<unsigned long>(R64.pr));
	}
	// Bits 5 and 4 of the status are skipped, which matches the six letters NVDIZC of the heading.
	fprintf(fout, "%c%c%c%c%c%c ", (p & 0x80) ? '1' : '0', (p & 0x40) ? '1' : '0', (p & 0x08) ? '1' : '0',
		(p & 0x04) ? '1' : '0', (p & 0x02) ? '1' : '0', (p & 0x01) ? '1' : '0');
	disass_at(pc);
}

// Line assembler

// Lowest opcode with the mode among the mnemonics spelt like m, the documented one first
int find_opcode(int m, int mode)
{
	// Starting at m is enough, because find_mnemonic returns the first number with a given
	// spelling. "nop" without an operand finds M_NOP at $EA; "nop #12" has no documented form,
	// goes on to M_NOPU and gives $80.
	for (int n = m; n < M_BLANK; n++) {
		if (mnem_1[n] != mnem_1[m] || mnem_2[n] != mnem_2[m] || mnem_3[n] != mnem_3[m])
			continue;
		for (int op = 0; op < 256; op++)
			if (mnemonic[op] == n && adr_mode[op] == mode)
				return op;
	}
	return -1;
}

int find_mnemonic(const char *name)
{
	for (int m = 0; m < M_BLANK; m++)
		if (m != M_ILLEGAL && name[0] == mnem_1[m] && name[1] == mnem_2[m] && name[2] == mnem_3[m])
			return m;
	return -1;
}

// The operand after the mnemonic m: its addressing mode (zero page or absolute by the value,
// branches not yet resolved) and value
bool parse_operand(int m, int *mode, uint16 *value)
{
	// The parser works on raw text up to here, because get_token would turn the operand "a" into
	// the number $A.
	skip_blanks();
	// "a" on its own is the accumulator for the instructions that have that form
	if (in_ptr[0] == 'a' && find_opcode(m, ACC) >= 0) {
		const char *p = in_ptr + 1;
		while (*p == ' ' || *p == '\t')
			p++;
		// Something follows the "a", as in "asl a0", so it is left to be read as a number.
		if (!*p) {
			*mode = ACC;
			return true;
		}
	}

	*value = 0;
	get_token();
	switch (the_token) {
	// No operand: "asl" means the accumulator form, while "rts" has none and is implied.
	case T_END:
		*mode = find_opcode(m, ACC) >= 0 ? ACC : IMP;
		return true;

	case T_IMMED:
		get_token();
		if (!expression(value))
			return false;
		*mode = IMM;
		// The expression ended at something else than the end of the line; the caller reports the
		// failure.
		return the_token == T_END;

	// An opening parenthesis here means indirection, so it cannot also group the start of an
	// address: "(1000+2)" is the indirect mode with $1002, while "2+(1000)" is an ordinary
	// address.
	case T_LPAREN:
		get_token();
		if (!expression(value))
			return false;
		if (the_token == T_RPAREN) {
			get_token();
			if (the_token == T_END) {
				*mode = IND;
				return true;
			}
			if (the_token != T_COMMA)
				return fail("Illegal characters after ')'");
			get_token();
			// The 6502 indexes behind the parenthesis with y and inside it with x, so the position
			// decides which register is accepted.
			if (the_token != T_Y)
				return fail("Only 'y' index register allowed");
			*mode = IZY;
			return get_token() == T_END;
		}
		if (the_token == T_COMMA) {
			get_token();
			if (the_token != T_X)
				return fail("Only 'x' index register allowed");
			if (get_token() != T_RPAREN)
				return fail("')' expected");
			if (get_token() != T_END)
				return fail("Illegal characters after ')'");
			*mode = IZX;
			return true;
		}
		return fail("')' or ',' expected");

	case T_NUMBER:
	case T_PC:
	case T_SP: {
		if (!expression(value))
			return false;
		// The value decides, not the number of digits: "0012" is zero page as well. assemble_line
		// widens the mode later if the instruction lacks that form.
		bool zero_page = *value < 0x100;
		if (the_token == T_END) {
			*mode = zero_page ? ZPG : ABS;
			return true;
		}
		if (the_token != T_COMMA)
			return false;
		get_token();
		if (the_token == T_X)
			*mode = zero_page ? ZPX : ABX;
		else if (the_token == T_Y)
			*mode = zero_page ? ZPY : ABY;
		else
			return fail("Illegal index register");
		return get_token() == T_END;
	}

	default:
		return fail("'(', '#' or number expected");
	}
}

// Assembles the instruction in input at address, shows and stores it
void assemble_line()
{
	// Filled up with zeros, so a line shorter than three characters matches no mnemonic.
	char name[3] = { 0, 0, 0 };
	for (int i = 0; i < 3 && in_ptr[i]; i++)
		name[i] = in_ptr[i];
	int m = find_mnemonic(name);
	if (m < 0) {
		error("Unknown instruction");
		return;
	}
	// A match proves that three characters were there, so this cannot step over the terminator.
	in_ptr += 3;

	int mode;
	uint16 value;
	if (!parse_operand(m, &mode, &value)) {
		error("Unrecognized addressing mode");
		return;
	}
	// Operands go to memory low byte first.
	uint8 lo = value & 0xff, hi = value >> 8;

	// The parser sees a branch target as a plain address. Having a relative form identifies the
	// branches, and the address is turned into an offset from the following instruction: at $1000
	// the target $0FFE gives $0FFE - $1002 = -4, stored as $FC.
	if ((mode == ZPG || mode == ABS) && find_opcode(m, REL) >= 0) {
		int16 offset = static_cast<int16>(static_cast<uint16>(value - (address + 2)));
		// One signed byte reaches from 126 bytes before the branch instruction to 129 bytes after
		// its start.
		if (offset < -128 || offset > 127) {
			error("Branch too long");
			return;
		}
		mode = REL;
		lo = offset & 0xff;
	}
	int op = find_opcode(m, mode);
	// An instruction without a zero-page form takes a small address in its absolute form
	if (op < 0 && (mode == ZPG || mode == ZPX || mode == ZPY)) {
		// Relies on the order of the mode enum, where ABS, ABX and ABY follow ZPG, ZPX and ZPY at
		// the same distance of 3. "lda 12,y" has no ZPY form, moves to ABY and becomes $B9 $12
		// $00.
		mode += ABS - ZPG;
		op = find_opcode(m, mode);
	}
	if (op < 0) {
		error("Addressing mode not supported by instruction");
		return;
	}

	// Nothing has been stored up to this point, so a rejected line changes neither memory nor the
	// current address.
	fprintf(fout, "\v%04lx:", static_cast<unsigned long>(address));
	int len = disass_line(address, op, lo, hi);
	write_mem(address, op);
	if (len > 1)
		write_mem(address + 1, lo);
	if (len > 2)
		write_mem(address + 2, hi);
	// Moves on to the next instruction, which is the address the next prompt shows.
	address += len;
}

// a [start]
void assemble()
{
	uint16 start = address;
	if (the_token != T_END && !expression(&start))
		return;
	address = start;
	// Reads instructions until an empty line or the end of the input. After an error the address
	// has not moved, so the same address is prompted for again.
	for (;;) {
		fprintf(ferr, "%04lx> ", static_cast<unsigned long>(address));
		if (!read_line())
			return;
		skip_blanks();
		if (!*in_ptr)
			return;
		assemble_line();
	}
}

// d [start] [end]: up to and including the instruction that covers the end address
void disassemble()
{
	// Without an end address the listing covers 32 bytes.
	if (!range(31))
		return;
	for (;;) {
		// Distance still to cover, taken before the address moves. With end $1001 and a three-byte
		// instruction at $1000 it is 1, which is less than 3, so this is the last line. The 16-bit
		// difference also works for a range that wraps past $FFFF.
		uint16 offset = end_address - address;
		fprintf(fout, "%04lx:", static_cast<unsigned long>(address));
		int len = disass_at(address);
		address += len;
		if (offset < len)
			break;
	}
}

// The character of a byte in the ASCII dumps: printable ASCII with the case of letters swapped
char ascii_char(uint8 b)
{
	// Control codes and bytes above 126 would disturb the terminal or the columns.
	if (b < 32 || b > 126)
		return '.';
	if (b >= 'A' && b <= 'Z')
		return b + ('a' - 'A');
	if (b >= 'a' && b <= 'z')
		return b - ('a' - 'A');
	return b;
}

// Maps C64 screen codes, which differ from ASCII: code 1 becomes 'A', codes 32 to 63 stay as they
// are and code 65 becomes 'a'. Codes without a counterpart here show as '.'.
char screen_char(uint8 code)
{
	if (code < 32)
		return code + 64;
	if (code < 64)
		return code;
	if (code < 90)
		return code + 32;
	return '.';
}

// m [start] [end]
void memory_dump()
{
	// The default of 256 bytes makes 16 lines.
	if (!range(255))
		return;
	// Counting lines instead of comparing addresses lets the dump of the full 64 KB end, since the
	// address wraps back to its start.
	for (unsigned line = line_count(16); line > 0; line--) {
		char text[17];
		fprintf(fout, "%04lx:", static_cast<unsigned long>(address));
		for (int i = 0; i < 16; i++) {
			uint8 b = read_mem(address + i);
			fprintf(fout, " %02lx", static_cast<unsigned long>(b));
			text[i] = ascii_char(b);
		}
		text[16] = 0;
		fprintf(fout, "  '%s'\n", text);
		address += 16;
	}
}

// i and n: 64 characters per line
void character_dump(char (*convert)(uint8))
{
	// The default of 1,024 bytes makes 16 lines and covers the 1,000 characters of a text screen.
	if (!range(1023))
		return;
	for (unsigned line = line_count(64); line > 0; line--) {
		char text[65];
		for (int i = 0; i < 64; i++)
			text[i] = convert(read_mem(address + i));
		text[64] = 0;
		fprintf(fout, "%04lx: '%s'\n", static_cast<unsigned long>(address), text);
		address += 64;
	}
}

// Most significant bit first, which is the leftmost pixel in C64 graphics: $81 prints as
// "#......#".
void put_bits(uint8 b)
{
	for (int bit = 7; bit >= 0; bit--)
		fputc((b >> bit) & 1 ? '#' : '.', fout);
}

// b [start] [end]
void binary_dump()
{
	// Eight bytes by default, the size of one character pattern.
	if (!range(7))
		return;
	for (unsigned line = line_count(1); line > 0; line--) {
		fprintf(fout, "%04lx: ", static_cast<unsigned long>(address));
		put_bits(read_mem(address));
		fputc('\n', fout);
		address++;
	}
}

// p [start] [end]
void sprite_dump()
{
	// The 63 bytes of one sprite by default: 21 lines of 3 bytes, or 24 pixels.
	if (!range(62))
		return;
	for (unsigned line = line_count(3); line > 0; line--) {
		fprintf(fout, "%04lx: ", static_cast<unsigned long>(address));
		for (int i = 0; i < 3; i++)
			put_bits(read_mem(address + i));
		fputc('\n', fout);
		address += 3;
	}
}

// c start end dest
void compare()
{
	uint16 start, end, dest;
	if (!three_arguments(&start, &end, &dest))
		return;
	// Taken from the source range alone; the destination is assumed to be as long and wraps at
	// $FFFF in the same way.
	unsigned count = span_count(start, end);
	long different = 0;
	for (unsigned i = 0; i < count; i++) {
		if (read_mem(start + i) != read_mem(dest + i)) {
			fprintf(fout, "%04lx ", static_cast<unsigned long>(static_cast<uint16>(start + i)));
			// Breaks the line after eight addresses; the test behind the loop ends a line that is
			// not full.
			if (++different % 8 == 0)
				fputc('\n', fout);
		}
	}
	if (different % 8)
		fputc('\n', fout);
	fprintf(fout, "%ld byte(s) different\n", different);
}

// t start end dest: the copy runs away from the destination so overlapping ranges stay intact
void transfer()
{
	uint16 start, end, dest;
	if (!three_arguments(&start, &end, &dest))
		return;
	unsigned count = span_count(start, end);
	// Copying down starts at the bottom. For $1001-$1003 to $1000 the byte at $1001 is read before
	// the next step overwrites it.
	if (dest < start) {
		for (unsigned i = 0; i < count; i++)
			write_mem(dest + i, read_mem(start + i));
	} else {
		// Copying up starts at the top: for $1000-$1002 to $1001 the byte at $1002 goes to $1003
		// before $1001 is written to $1002. The decrement in the condition makes the last pass use
		// index 0.
		for (unsigned i = count; i-- > 0;)
			write_mem(dest + i, read_mem(start + i));
	}
}

// f start end byte
void fill()
{
	uint16 start, end, byte;
	if (!three_arguments(&start, &end, &byte))
		return;
	unsigned count = span_count(start, end);
	// The value is a 16-bit expression, of which write_mem takes the low byte: "1ff" fills with
	// $FF.
	for (unsigned i = 0; i < count; i++)
		write_mem(start + i, byte);
}

// : addr {byte}
void modify()
{
	uint16 adr;
	if (!argument(&adr))
		return;
	skip_comma();
	// Stores one value per pass, so the bytes in front of a syntax error remain written. The
	// current address is not touched.
	while (the_token != T_END) {
		uint16 byte;
		if (!expression(&byte))
			return;
		write_mem(adr++, byte);
		skip_comma();
	}
}

// ? expression
void print_expr()
{
	uint16 value;
	if (!argument(&value))
		return;
	// Catches leftovers such as "2 3", where the expression ends properly after the first number.
	if (the_token != T_END) {
		fail("Error in expression");
		return;
	}
	fprintf(fout, "Hex: %04lx\nDec: %lu\n", static_cast<unsigned long>(value), static_cast<unsigned long>(value));
}

// e
void int_vectors()
{
	fputs("        IRQ  BRK  NMI\n", fout);
	// IRQ and BRK share the vector at $FFFE, so it is shown twice. NMI uses $FFFA.
	fprintf(fout, "%d  : %04lx %04lx %04lx\n", access_1541 ? 6502 : 6510, static_cast<unsigned long>(read_word(0xfffe)),
		static_cast<unsigned long>(read_word(0xfffe)), static_cast<unsigned long>(read_word(0xfffa)));
	// The RAM vectors at $0314 to $0319 are used by the Kernal's interrupt code, so they are shown
	// just when the Kernal ROM is part of the configuration.
	if (!access_1541 && (TheCPU->ExtConfig & 2))
		fprintf(fout, "Kernal: %04lx %04lx %04lx\n", static_cast<unsigned long>(read_word(0x0314)),
			static_cast<unsigned long>(read_word(0x0316)), static_cast<unsigned long>(read_word(0x0318)));
}

// k [config]
void mem_config()
{
	if (the_token != T_END) {
		uint16 config;
		if (!expression(&config))
			return;
		// The three bits correspond to the port lines LORAM, HIRAM and CHAREN. This changes the
		// monitor's ExtConfig and not the port registers in R64.
		TheCPU->ExtConfig = config & 7;
	}
	int config = TheCPU->ExtConfig & 7;
	fprintf(fout, "Configuration: %ld\n", static_cast<long>(config));
	// Basic needs both low bits, and the Kernal needs bit 1. With both low bits clear, $D000 is
	// RAM and bit 2 has no effect. So 7 gives Basic, I/O and Kernal, while 5 gives RAM, I/O and
	// RAM.
	fprintf(fout, "A000-BFFF: %s\n", (config & 3) == 3 ? "Basic" : "RAM");
	fprintf(fout, "D000-DFFF: %s\n", (config & 3) == 0 ? "RAM" : (config & 4) ? "I/O" : "Char");
	fprintf(fout, "E000-FFFF: %s\n", (config & 2) ? "Kernal" : "RAM");
}

// l start "file": the file's bytes, at most the 64 KB of the address space
void load_data()
{
	uint16 adr;
	if (!argument(&adr))
		return;
	skip_comma();
	// Checked before fopen, because the_string may still hold a name from an earlier command.
	if (!file_name())
		return;
	FILE *file = fopen(the_string, "rb");
	if (!file) {
		error("Unable to open file");
		return;
	}
	// Kept as int because a byte of $FF in a char could be mistaken for EOF.
	int c;
	for (unsigned n = 0; n < 0x10000 && (c = fgetc(file)) != EOF; n++)
		write_mem(adr++, c);
	fclose(file);
}

// s start end "file"
void save_data()
{
	uint16 start, end;
	if (!argument(&start))
		return;
	skip_comma();
	if (!argument(&end))
		return;
	skip_comma();
	// The file is opened after the arguments have been parsed, since mode "wb" empties an existing
	// file at once.
	if (!file_name())
		return;
	FILE *file = fopen(the_string, "wb");
	if (!file) {
		error("Unable to create file");
		return;
	}
	unsigned count = span_count(start, end);
	for (unsigned i = 0; i < count; i++)
		fputc(read_mem(start + i), file);
	fclose(file);
}

// o ["file"]
void redirect_output()
{
	if (the_token == T_END) {
		// Without a name the output returns to the terminal. The comparison keeps ferr from being
		// closed, as it is needed for prompts and errors.
		if (fout != ferr) {
			fclose(fout);
			fout = ferr;
		}
		return;
	}
	if (!file_name())
		return;
	// Opened before the old file is closed, so a failure leaves the current redirection in place.
	FILE *file = fopen(the_string, "w");
	if (!file) {
		error("Unable to create file");
		return;
	}
	if (fout != ferr)
		fclose(fout);
	fout = file;
}

// r [reg value]: the register name, or T_NULL (reported)
Token register_token()
{
	static const struct {
		const char *name;
		Token token;
		// Set for dr and pr, the 6510's on-chip port registers, which the 1541's 6502 lacks.
		bool c64_only;
	} names[] = {
		{ "a", T_A, false }, { "x", T_X, false }, { "y", T_Y, false }, { "pc", T_PC, false },
		{ "sp", T_SP, false }, { "dr", T_DR, true }, { "pr", T_PR, true },
	};
	size_t len = 0;
	while (in_ptr[len] >= 'a' && in_ptr[len] <= 'z')
		len++;
	for (const auto &n : names) {
		// Comparing the length as well keeps a longer word such as "pcx" from matching "pc".
		if (strlen(n.name) == len && !strncmp(in_ptr, n.name, len) && !(n.c64_only && access_1541)) {
			in_ptr += len;
			return n.token;
		}
	}
	error(access_1541 ? "'a', 'x', 'y', 'pc' or 'sp' expected" : "'a', 'x', 'y', 'pc', 'sp', 'dr' or 'pr' expected");
	return T_NULL;
}

// Works on raw text, because get_token would read "a" and the "d" of "dr" as numbers. Without
// arguments it just shows the registers, and after a change it shows them again as confirmation.
void set_register()
{
	skip_blanks();
	if (*in_ptr) {
		Token reg = register_token();
		if (reg == T_NULL)
			return;
		// Loads the first token of the value, which argument expects to find in the_token.
		get_token();
		uint16 value;
		if (!argument(&value))
			return;
		uint8 byte = value & 0xff;
		switch (reg) {
		case T_A:
			(access_1541 ? R1541.a : R64.a) = byte;
			break;
		case T_X:
			(access_1541 ? R1541.x : R64.x) = byte;
			break;
		case T_Y:
			(access_1541 ? R1541.y : R64.y) = byte;
			break;
		case T_PC:
			(access_1541 ? R1541.pc : R64.pc) = value;
			break;
		// The 6502 stack occupies page 1, so just the low byte is taken: "r sp 2f0" sets $01F0.
		case T_SP:
			(access_1541 ? R1541.sp : R64.sp) = 0x100 | byte;
			break;
		case T_DR:
			R64.ddr = byte;
			break;
		case T_PR:
			R64.pr = byte;
			break;
		default:
			break;
		}
	}
	display_registers();
}

// Chip state views

const char *yes_no(bool b)
{
	return b ? "Yes" : "No";
}

const char *on_off(bool b)
{
	return b ? "On" : "Off";
}

// "label: " and the names of the set bits, or "None"
void put_bit_names(const char *label, uint8 bits, const char *const names[], int count)
{
	fprintf(fout, "%s:", label);
	bool any = false;
	for (int i = 0; i < count; i++) {
		// Bits from count upwards are ignored, so summary flags such as bit 7 of an interrupt
		// register do not print.
		if (bits & (1 << i)) {
			fprintf(fout, " %s", names[i]);
			any = true;
		}
	}
	fputs(any ? "\n" : " None\n", fout);
}

void dump_vic_ints(uint8 flags, uint8 mask)
{
	static const char *const names[] = { "Raster", "Spr-Data", "Spr-Spr", "Lightpen" };
	put_bit_names("Pending interrupts", flags, names, 4);
	put_bit_names("Enabled interrupts", mask, names, 4);
}

// Reads a fresh snapshot of the chip, so memory edits made in this session can show up here.
// Sprite values are spread over separate fields and are gathered into arrays to print one column
// per sprite.
void view_vic_state()
{
	MOS6569State s;
	TheVIC->GetState(&s);
	static const char *const modes[] = { "Standard text", "Multicolour text", "Standard bitmap",
		"Multicolour bitmap", "ECM text", "Invalid text (ECM+MCM)", "Invalid bitmap (ECM+BMM)",
		"Invalid bitmap (ECM+BMM+MCM)" };
	// Packs ECM, BMM and MCM into bits 2, 1 and 0, the order of the modes array. For ctrl1 $3B and
	// ctrl2 $18 this is ($20 | $10) >> 4 = 3, multicolour bitmap.
	int mode = ((s.ctrl1 & 0x60) | (s.ctrl2 & 0x10)) >> 4;

	// The ninth bit of the line number is bit 7 of ctrl1: raster $2C with that bit set is $12C, or
	// 300.
	fprintf(fout, "Raster line       : %d\n", s.raster | ((s.ctrl1 & 0x80) << 1));
	fprintf(fout, "IRQ raster line   : %d\n", s.irq_raster);
	fprintf(fout, "X scroll          : %d\n", s.ctrl2 & 7);
	fprintf(fout, "Y scroll          : %d\n", s.ctrl1 & 7);
	fprintf(fout, "Horizontal border : %s\n", (s.ctrl2 & 8) ? "40 columns" : "38 columns");
	fprintf(fout, "Vertical border   : %s\n", (s.ctrl1 & 8) ? "25 rows" : "24 rows");
	fprintf(fout, "Display mode      : %s\n", modes[mode]);
	fprintf(fout, "Sequencer state   : %s\n", s.display_state ? "Display" : "Idle");
	fprintf(fout, "Bad line state    : %s\n", yes_no(s.bad_line));
	fprintf(fout, "Bad lines enabled : %s\n", yes_no(s.bad_line_enable));
	fprintf(fout, "Video counter     : %04x\n", s.vc);
	fprintf(fout, "Video counter base: %04x\n", s.vc_base);
	fprintf(fout, "Row counter       : %d\n", s.rc);
	fprintf(fout, "VIC bank          : %04x-%04x\n", s.bank_base, (s.bank_base + 0x3fff) & 0xffff);
	fprintf(fout, "Video matrix base : %04x\n", s.matrix_base);
	fprintf(fout, "Character base    : %04x\n", s.char_base);
	fprintf(fout, "Bitmap base       : %04x\n", s.bitmap_base);

	const uint8 xs[8] = { s.m0x, s.m1x, s.m2x, s.m3x, s.m4x, s.m5x, s.m6x, s.m7x };
	const uint8 ys[8] = { s.m0y, s.m1y, s.m2y, s.m3y, s.m4y, s.m5y, s.m6y, s.m7y };
	const uint8 colours[8] = { s.m0c, s.m1c, s.m2c, s.m3c, s.m4c, s.m5c, s.m6c, s.m7c };
	fputs("\n         Spr.0  Spr.1  Spr.2  Spr.3  Spr.4  Spr.5  Spr.6  Spr.7\n", fout);
	fputs("Enabled:", fout);
	// This and the rows below print seven characters per sprite, the spacing of the heading.
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", yes_no(s.me & (1 << i)));
	fputs("\nData   :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %04x  ", s.sprite_base[i]);
	fputs("\nMC     :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %02x    ", s.mc[i]);
	fputs("\nMode   :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", (s.mmc & (1 << i)) ? "Multi" : "Std");
	fputs("\nX-Exp  :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", yes_no(s.mxe & (1 << i)));
	fputs("\nY-Exp  :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", yes_no(s.mye & (1 << i)));
	fputs("\nPrio   :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", (s.mdp & (1 << i)) ? "Back" : "Fore");
	fputs("\nX      :", fout);
	// The ninth bits of the eight X positions share one register, one bit per sprite: $20 with its
	// bit set prints as 0120.
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %04x  ", xs[i] | ((s.mx8 >> i) & 1) << 8);
	fputs("\nY      :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %04x  ", ys[i]);
	fputs("\nColour :", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6d", colours[i] & 15);
	fputs("\nSS-Coll:", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", yes_no(s.mm & (1 << i)));
	fputs("\nSB-Coll:", fout);
	for (int i = 0; i < 8; i++)
		fprintf(fout, " %-6s", yes_no(s.md & (1 << i)));
	fputs("\n\n", fout);
	dump_vic_ints(s.irq_flag, s.irq_mask);
}

// Several waveforms may be selected together and are joined by a plus sign: $50 prints
// "Triangle+Rectangle".
void dump_sid_waveform(uint8 ctrl)
{
	static const char *const names[] = { "Triangle", "Sawtooth", "Rectangle", "Noise" };
	bool any = false;
	for (int i = 0; i < 4; i++) {
		if (ctrl & (0x10 << i)) {
			fprintf(fout, "%s%s", any ? "+" : "", names[i]);
			any = true;
		}
	}
	fputs(any ? "\n" : "None\n", fout);
}

void view_sid_state()
{
	MOS6581State s;
	TheSID->GetState(&s);
	// Puts the registers of the three voices into the same order, so that one loop can print them
	// by index: 4 is the control register, 5 attack and decay, 6 sustain and release.
	const uint8 voice_regs[3][7] = {
		{ s.freq_lo_1, s.freq_hi_1, s.pw_lo_1, s.pw_hi_1, s.ctrl_1, s.AD_1, s.SR_1 },
		{ s.freq_lo_2, s.freq_hi_2, s.pw_lo_2, s.pw_hi_2, s.ctrl_2, s.AD_2, s.SR_2 },
		{ s.freq_lo_3, s.freq_hi_3, s.pw_lo_3, s.pw_hi_3, s.ctrl_3, s.AD_3, s.SR_3 },
	};
	for (int v = 0; v < 3; v++) {
		const uint8 *r = voice_regs[v];
		uint8 ctrl = r[4];
		fprintf(fout, "Voice %d\n", v + 1);
		fprintf(fout, " Frequency  : %04x\n", r[0] | (r[1] << 8));
		// The pulse width has 12 bits, so the upper half of its high register is masked off.
		fprintf(fout, " Pulse width: %04x\n", (r[2] | (r[3] << 8)) & 0x0fff);
		fprintf(fout, " Envelope   : A %x  D %x  S %x  R %x\n", r[5] >> 4, r[5] & 15, r[6] >> 4, r[6] & 15);
		fputs(" Waveform   : ", fout);
		dump_sid_waveform(ctrl);
		fprintf(fout, " Gate       : %-3s  Ring modulation: %s\n", on_off(ctrl & 0x01), on_off(ctrl & 0x04));
		fprintf(fout, " Test bit   : %-3s  Synchronisation: %s\n", on_off(ctrl & 0x08), on_off(ctrl & 0x02));
		// The low three bits of res_filt route the voices through the filter; the upper four are
		// the resonance.
		fprintf(fout, " Filter     : %s\n", on_off(s.res_filt & (1 << v)));
	}

	static const char *const modes[] = { "Low-pass", "Band-pass", "High-pass" };
	fputs("\nFilter/Volume\n", fout);
	// The cutoff has 11 bits, three in the low register and eight in the high one: 5 and $40 give
	// $0205.
	fprintf(fout, " Frequency: %04x\n", (s.fc_lo & 7) | (s.fc_hi << 3));
	fprintf(fout, " Resonance: %x\n", s.res_filt >> 4);
	fputs(" Mode     :", fout);
	bool any = false;
	for (int i = 0; i < 3; i++) {
		if (s.mode_vol & (0x10 << i)) {
			fprintf(fout, "%s%s", any ? "+" : " ", modes[i]);
			any = true;
		}
	}
	fprintf(fout, "%s%s\n", any ? "" : " None", (s.mode_vol & 0x80) ? ", voice 3 off" : "");
	fprintf(fout, " Volume   : %x\n", s.mode_vol & 15);
}

void dump_cia_ints(uint8 flags, uint8 mask)
{
	static const char *const names[] = { "Timer A", "Timer B", "Alarm", "Serial", "Flag" };
	put_bit_names("Pending interrupts", flags, names, 5);
	put_bit_names("Enabled interrupts", mask, names, 5);
}

// The clock registers hold BCD, so hexadecimal output reads as decimal. Bit 7 of the hours is the
// PM flag: $91 prints as 11 and PM.
void put_tod(const char *label, uint8 hr, uint8 min, uint8 sec, uint8 tenths)
{
	fprintf(fout, "%s: %02x:%02x:%02x.%x %s\n", label, hr & 0x1f, min, sec, tenths & 15, (hr & 0x80) ? "PM" : "AM");
}

// Serves both CIAs, which share the register layout. The labels follow the bits of the two control
// registers, cra for timer A and crb for timer B.
void view_cia_state(MOS6526 *cia)
{
	MOS6526State s;
	cia->GetState(&s);
	static const char *const b_inputs[] = { "Phi2", "CNT", "Timer A", "Timer A with CNT" };

	fprintf(fout, "Timer A  : %s\n", on_off(s.cra & 1));
	fprintf(fout, " Counter : %04x  Latch: %04x\n", s.ta_lo | (s.ta_hi << 8), s.latcha);
	fprintf(fout, " Run mode: %s\n", (s.cra & 8) ? "One-shot" : "Continuous");
	fprintf(fout, " Input   : %s\n", (s.cra & 0x20) ? "CNT" : "Phi2");
	fprintf(fout, " Output  : %s\n", (s.cra & 2) ? ((s.cra & 4) ? "PB6 Toggle" : "PB6 Pulse") : "None");
	fprintf(fout, "Timer B  : %s\n", on_off(s.crb & 1));
	fprintf(fout, " Counter : %04x  Latch: %04x\n", s.tb_lo | (s.tb_hi << 8), s.latchb);
	fprintf(fout, " Run mode: %s\n", (s.crb & 8) ? "One-shot" : "Continuous");
	// Bits 5 and 6 of crb select one of four sources for timer B; timer A has just the single bit
	// tested above.
	fprintf(fout, " Input   : %s\n", b_inputs[(s.crb >> 5) & 3]);
	fprintf(fout, " Output  : %s\n", (s.crb & 2) ? ((s.crb & 4) ? "PB7 Toggle" : "PB7 Pulse") : "None");
	fputc('\n', fout);
	put_tod("TOD      ", s.tod_hr, s.tod_min, s.tod_sec, s.tod_10ths);
	put_tod("Alarm    ", s.alm_hr, s.alm_min, s.alm_sec, s.alm_10ths);
	fprintf(fout, "TOD input: %s\n", (s.cra & 0x80) ? "50 Hz" : "60 Hz");
	// Bit 7 of crb decides whether writes to the clock registers set the alarm or the time.
	fprintf(fout, "Write to : %s registers\n", (s.crb & 0x80) ? "Alarm" : "TOD");
	fputc('\n', fout);
	fprintf(fout, "Serial data : %02x\n", s.sdr);
	fprintf(fout, "Serial mode : %s\n", (s.cra & 0x40) ? "Output" : "Input");
	fputc('\n', fout);
	fprintf(fout, "Port A: %02x  DDR A: %02x\n", s.pra, s.ddra);
	fprintf(fout, "Port B: %02x  DDR B: %02x\n", s.prb, s.ddrb);
	fputc('\n', fout);
	dump_cia_ints(s.int_data, s.int_mask);
}

void dump_via_ints(uint8 ifr, uint8 ier)
{
	static const char *const names[] = { "CA2", "CA1", "SR", "CB2", "CB1", "Timer 2", "Timer 1" };
	put_bit_names("Pending interrupts", ifr, names, 7);
	put_bit_names("Enabled interrupts", ier, names, 7);
}

void view_via(const char *label, uint16 t1c, uint16 t1l, uint16 t2c, uint16 t2l, uint8 acr, uint8 pcr, uint8 ifr,
	uint8 ier)
{
	fprintf(fout, "%s\n", label);
	fprintf(fout, "Timer 1 Counter: %04x  Latch: %04x\n", t1c, t1l);
	fprintf(fout, "Timer 2 Counter: %04x  Latch: %04x\n", t2c, t2l);
	fprintf(fout, "ACR: %02x\n", acr);
	fprintf(fout, "PCR: %02x\n", pcr);
	dump_via_ints(ifr, ier);
}

void view_1541_state()
{
	// A separate snapshot, because reading into R1541 would discard register changes made with the
	// r command.
	MOS6502State s;
	TheCPU1541->GetState(&s);
	view_via("VIA 1:", s.via1_t1c, s.via1_t1l, s.via1_t2c, s.via1_t2l, s.via1_acr, s.via1_pcr, s.via1_ifr,
		s.via1_ier);
	fputc('\n', fout);
	view_via("VIA 2:", s.via2_t1c, s.via2_t1l, s.via2_t2c, s.via2_t2l, s.via2_acr, s.via2_pcr, s.via2_ifr,
		s.via2_ier);
}

// v followed by c1, c2, f, s or v
bool view_state()
{
	// Compares the raw text right behind the "v", since "c1" would be read as a number and "s" as
	// an error. Blanks are not skipped, and characters after the recognised name are ignored.
	const char *p = in_ptr;
	if (p[0] == 'c' && p[1] == '1')
		view_cia_state(TheCIA1);
	else if (p[0] == 'c' && p[1] == '2')
		view_cia_state(TheCIA2);
	else if (p[0] == 'f')
		view_1541_state();
	else if (p[0] == 's')
		view_sid_state();
	else if (p[0] == 'v')
		view_vic_state();
	else
		return false;
	return true;
}

void help()
{
	static const char *const commands[][2] = {
		{ "a [start]", "Assemble" },
		{ "b [start] [end]", "Binary dump" },
		{ "c start end dest", "Compare memory" },
		{ "d [start] [end]", "Disassemble" },
		{ "e", "Show interrupt vectors" },
		{ "f start end byte", "Fill memory" },
		{ "i [start] [end]", "ASCII/PETSCII dump" },
		{ "k [config]", "Show/set C64 memory configuration" },
		{ "l start \"file\"", "Load data" },
		{ "m [start] [end]", "Memory dump" },
		{ "n [start] [end]", "Screen code dump" },
		{ "o [\"file\"]", "Redirect output" },
		{ "p [start] [end]", "Sprite dump" },
		{ "r [reg value]", "Show/set CPU registers" },
		{ "s start end \"file\"", "Save data" },
		{ "t start end dest", "Transfer memory" },
		{ "vc1", "View CIA 1 state" },
		{ "vc2", "View CIA 2 state" },
		{ "vf", "View 1541 state" },
		{ "vs", "View SID state" },
		{ "vv", "View VIC state" },
		{ "x", "Return to Tevro" },
		{ ": addr {byte}", "Modify memory" },
		{ "1541", "Switch to 1541" },
		{ "64", "Switch to C64" },
		{ "? expression", "Calculate expression" },
	};
	// The left column is padded to 20 characters, which the longest syntax text has to fit for the
	// descriptions to line up.
	for (const auto &c : commands)
		fprintf(fout, "%-20s%s\n", c[0], c[1]);
}

// Executes the command in input; true for the command that leaves the monitor
bool execute_command()
{
	skip_blanks();
	char c = *in_ptr;
	if (!c)
		return false;
	in_ptr++;

	// These commands are handled before the first get_token, because their arguments are names and
	// not expressions, or because they take none.
	switch (c) {
	case 'x':
		return true;
	case 'r':
		set_register();
		return false;
	case 'v':
		if (!view_state())
			error("Unknown command");
		return false;
	// The first character alone decides, so "1" does the same as "1541" and "6" the same as "64".
	// The current address is kept across the switch.
	case '1':
		access_1541 = true;
		return false;
	case '6':
		access_1541 = false;
		return false;
	case 'h':
		help();
		return false;
	}

	// Loads the first argument into the_token, which the commands below expect on entry.
	get_token();
	switch (c) {
	case 'a':
		assemble();
		break;
	case 'b':
		binary_dump();
		break;
	case 'c':
		compare();
		break;
	case 'd':
		disassemble();
		break;
	case 'e':
		int_vectors();
		break;
	case 'f':
		fill();
		break;
	case 'i':
		character_dump(ascii_char);
		break;
	case 'k':
		mem_config();
		break;
	case 'l':
		load_data();
		break;
	case 'm':
		memory_dump();
		break;
	case 'n':
		character_dump(screen_char);
		break;
	case 'o':
		redirect_output();
		break;
	case 'p':
		sprite_dump();
		break;
	case 's':
		save_data();
		break;
	case 't':
		transfer();
		break;
	case ':':
		modify();
		break;
	case '?':
		print_expr();
		break;
	default:
		error("Unknown command");
		break;
	}
	return false;
}

}  // namespace

// Entry point of the monitor: takes the chip pointers and register states, runs commands until x
// or the end of the input, and hands the states back. It returns when the session is over. The
// monitor's state lives in file-level variables, so sessions cannot be nested, and register
// changes reach the processors at the end.
void SAM(C64 *the_c64)
{
	TheCPU = the_c64->TheCPU;
	TheCPU1541 = the_c64->TheCPU1541;
	TheVIC = the_c64->TheVIC;
	TheSID = the_c64->TheSID;
	TheCIA1 = the_c64->TheCIA1;
	TheCIA2 = the_c64->TheCIA2;

	TheCPU->GetState(&R64);
	TheCPU1541->GetState(&R1541);
	// Port lines set as inputs read high, so a clear direction bit counts as 1. With ddr $2F and
	// pr $37 the result is 7; with pr $35 it is 5, which hides both ROMs.
	TheCPU->ExtConfig = (~R64.ddr | R64.pr) & 7;
	// The first dump or listing without arguments starts at the C64's program counter.
	address = R64.pc;
	access_1541 = false;

	fin = stdin;
	fout = ferr = stdout;

	fputs("\n *** SAM - Simple Assembler and Monitor ***\n ***         Press 'h' for help         ***\n\n", fout);
	display_registers();

	for (;;) {
		fputs(access_1541 ? "1541> " : "C64> ", ferr);
		// The end of the input leaves the monitor through the same exit as x, so the registers are
		// written back in both cases.
		if (!read_line()) {
			fputc('\n', ferr);
			break;
		}
		if (execute_command())
			break;
	}

	// Closes a file left open by the o command; the terminal stream itself must stay open.
	if (fout != ferr)
		fclose(fout);
	fout = ferr;
	TheCPU->SetState(&R64);
	TheCPU1541->SetState(&R1541);
	fflush(ferr);
}

// Working space registers
rx unsigned short R0 ;
sfr unsigned short volatile PORTA absolute 0x0005;
sbit  RA0_bit at PORTA.B0;
rx ;
const char B0 = 0;
// start of the rest
rx unsigned short NOTREAD;

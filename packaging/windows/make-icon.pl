#!/usr/bin/perl
# The icon of sumcheck.exe, drawn here rather than kept as art: a check
# mark on a rounded square, at 16 and 32 pixels, 32-bit colour with alpha,
# as a Windows .ico file.
#   make-icon.pl OUTPUT.ico
use strict;
use warnings;

my $out = shift or die "usage: make-icon.pl OUTPUT.ico\n";

# The distance from (px, py) to the segment (ax, ay)-(bx, by).
sub segment_distance {
  my ($px, $py, $ax, $ay, $bx, $by) = @_;
  my ($dx, $dy) = ($bx - $ax, $by - $ay);
  my $t = (($px - $ax) * $dx + ($py - $ay) * $dy) / ($dx * $dx + $dy * $dy);
  $t = 0 if $t < 0;
  $t = 1 if $t > 1;
  my ($cx, $cy) = ($ax + $t * $dx - $px, $ay + $t * $dy - $py);
  return sqrt($cx * $cx + $cy * $cy);
}

# Whether the point (x, y) of the unit square lies in the rounded square,
# and in the check mark.
sub in_square {
  my ($x, $y) = @_;
  my ($margin, $radius) = (0.04, 0.2);
  my $cx = $x < $margin + $radius ? $margin + $radius : $x > 1 - $margin - $radius ? 1 - $margin - $radius : $x;
  my $cy = $y < $margin + $radius ? $margin + $radius : $y > 1 - $margin - $radius ? 1 - $margin - $radius : $y;
  return ($x - $cx) ** 2 + ($y - $cy) ** 2 <= $radius ** 2;
}
sub in_check {
  my ($x, $y) = @_;
  my $width = 0.085;
  return segment_distance($x, $y, 0.24, 0.52, 0.43, 0.71) <= $width
    || segment_distance($x, $y, 0.43, 0.71, 0.77, 0.30) <= $width;
}

# One image: the BITMAPINFOHEADER, the pixels (BGRA, bottom row first) and
# the AND mask (all zero: the alpha says what shows).
sub image {
  my ($size) = @_;
  my $samples = 4;
  my $pixels = '';
  for (my $row = $size - 1; $row >= 0; --$row) {
    for my $column (0 .. $size - 1) {
      my ($square, $check) = (0, 0);
      for my $i (0 .. $samples - 1) {
        for my $j (0 .. $samples - 1) {
          my $x = ($column + ($i + 0.5) / $samples) / $size;
          my $y = ($row + ($j + 0.5) / $samples) / $size;
          next unless in_square($x, $y);
          ++$square;
          ++$check if in_check($x, $y);
        }
      }
      my $alpha = $square / ($samples * $samples);
      my $white = $square ? $check / $square : 0;
      my @ground = (0x8B, 0x5F, 0x1F);  # blue, green, red: a dark blue
      my @colour = map { int($ground[$_] + (255 - $ground[$_]) * $white + 0.5) } 0 .. 2;
      $pixels .= pack('C4', @colour, int(255 * $alpha + 0.5));
    }
  }
  my $mask_row = int(($size + 31) / 32) * 4;
  my $mask = "\0" x ($mask_row * $size);
  my $header = pack('V l l v v V V l l V V', 40, $size, 2 * $size, 1, 32, 0, length($pixels) + length($mask), 0, 0, 0, 0);
  return $header . $pixels . $mask;
}

my @sizes = (16, 32);
my @images = map { image($_) } @sizes;
my $ico = pack('v v v', 0, 1, scalar @sizes);
my $offset = 6 + 16 * @sizes;
for my $i (0 .. $#sizes) {
  $ico .= pack('C C C C v v V V', $sizes[$i], $sizes[$i], 0, 0, 1, 32, length($images[$i]), $offset);
  $offset += length($images[$i]);
}
$ico .= join('', @images);
open(my $file, '>:raw', $out) or die "make-icon.pl: $out: $!\n";
print $file $ico;
close($file) or die "make-icon.pl: $out: $!\n";
